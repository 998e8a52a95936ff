/*
 * A recursive-descent parser that walks the text once, from the first byte to the last, and builds
 * nothing: it only decides whether the grammar holds. The value methods call each other for nested
 * content and share one position, at_, which moves forward only. The first broken rule makes every
 * caller return false up to document(), which turns the stored reason and the position into the
 * message. An empty result means that the text passed.
 */
#include "fuzz/json_check.h"

#include <cstdint>

namespace kvx::fuzz {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::string document() {
    blanks();
    // Every path that returns false has gone through fail(), so why_ is set before problem()
    // builds a string from it.
    if (!value(0)) return problem();
    blanks();
    if (at_ == text_.size()) return {};
    fail("text after the document");
    return problem();
  }

 private:
  bool fail(const char* what) {
    if (why_ == nullptr) why_ = what;
    return false;
  }
  std::string problem() const { return std::string(why_) + " at byte " + std::to_string(at_); }
  bool more() const { return at_ < text_.size(); }
  // The '\0' at the end equals no character the grammar looks for, so take() and the switch in
  // value() need no bounds check of their own.
  char peek() const { return more() ? text_[at_] : '\0'; }
  void blanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return fail("a bad literal");
    at_ += w.size();
    return true;
  }

  bool value(int depth) {
    // Bounds the recursion, and so the stack. The outermost value has depth 0: 65 nested empty
    // arrays pass, the innermost at depth 64, and a 66th fails.
    if (depth > 64) return fail("nesting too deep");
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool object(int depth) {
    ++at_;
    blanks();
    if (take('}')) return true;
    for (;;) {
      blanks();
      if (peek() != '"') return fail("a member without a quoted name");
      if (!string()) return false;
      blanks();
      if (!take(':')) return fail("a member without ':'");
      blanks();
      if (!value(depth + 1)) return false;
      blanks();
      if (take('}')) return true;
      if (!take(',')) return fail("members not separated by ','");
    }
  }

  bool array(int depth) {
    ++at_;
    blanks();
    if (take(']')) return true;
    for (;;) {
      blanks();
      // After a comma a value must follow, so "[1,]" ends in number() with "no value".
      if (!value(depth + 1)) return false;
      blanks();
      if (take(']')) return true;
      if (!take(',')) return fail("elements not separated by ','");
    }
  }

  bool digits() {
    const size_t from = at_;
    while (more() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }

  bool number() {
    take('-');
    // A leading 0 stands alone: "0.5" and "-0" pass, "01" fails.
    if (take('0')) {
      if (peek() >= '0' && peek() <= '9') return fail("a number with a leading zero");
    } else if (!digits()) {
      return fail("no value");
    }
    if (take('.') && !digits()) return fail("a fraction without digits");
    if (take('e') || take('E')) {
      // At most one sign is taken, so "1e+-5" fails in digits().
      if (!take('+')) take('-');
      if (!digits()) return fail("an exponent without digits");
    }
    return true;
  }

  // One UTF-8 sequence (the lead byte is above 127): the shortest form, no
  // surrogate, nothing above U+10FFFF.
  bool utf8() {
    const auto lead = static_cast<uint8_t>(text_[at_]);
    int count = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (count < 0 || lead > 0xF4) return fail("invalid UTF-8");
    // The mask keeps the lead byte's payload: five bits for count 1, four for 2, three for 3. C3
    // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t code = lead & (0x3F >> count);
    ++at_;
    for (int i = 0; i < count; ++i, ++at_) {
      if (!more() || (static_cast<uint8_t>(peek()) & 0xC0) != 0x80) return fail("invalid UTF-8");
      code = code << 6 | (static_cast<uint8_t>(peek()) & 0x3F);
    }
    // The smallest code that needs each count of following bytes; C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[count] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return fail("invalid UTF-8");
    }
    return true;
  }

  bool string() {
    ++at_;
    for (;;) {
      if (!more()) return fail("an unterminated string");
      const auto c = static_cast<uint8_t>(peek());
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return fail("a control byte in a string");
      if (c >= 0x80) {
        if (!utf8()) return false;
        continue;
      }
      ++at_;
      if (c != '\\') continue;
      const char e = peek();
      // At the end of the text e is '\0', which is no valid escape, so the step past the end is
      // followed by a failure and never by another read.
      ++at_;
      if (e == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          const char h = peek();
          const bool hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
          if (!hex) return fail("a bad \\u escape");
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return fail("a bad escape");
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  const char* why_ = nullptr;
};

}  // namespace

std::string jsonProblem(std::string_view text) { return Reader(text).document(); }

}  // namespace kvx::fuzz
