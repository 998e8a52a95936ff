#include "text/console.h"

#include <clocale>
#include <cstdint>
#include <cstring>

#include "text/host/host.h"

namespace kvx {
namespace {

// Code page 437, bytes 128 to 255, as Unicode code points.
constexpr uint16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Code page 437's glyphs for bytes 1 to 31, and for 127 (last).
constexpr uint16_t kCodePage437Low[33] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x2302,                                                          // 7F
};

// A byte that a terminal may act on: C0 (NUL aside, which no input text
// holds), DEL, and C1, which terminals in ASCII or an 8-bit code take as
// controls (both 0x9B alone and as the second byte of C2 9B).
bool isControl(unsigned char b) { return (b >= 1 && b < 32) || (b >= 127 && b < 160); }

void appendUtf8(std::string& out, uint16_t code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

TerminalKind terminalKindOf(int fd) {
  if (!host::isTerminal(fd)) return TerminalKind::none;
  return host::localeIsUtf8() ? TerminalKind::utf8 : TerminalKind::plain;
}

std::string shownControls(std::string_view text, TerminalKind kind) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (kind == TerminalKind::none) {
      shown += c;
    } else if (kind == TerminalKind::utf8 && (b < 32 || b == 127) && b != 0) {
      appendUtf8(shown, kCodePage437Low[b == 127 ? 32 : b]);
    } else if (kind == TerminalKind::plain && isControl(b)) {
      shown += '?';
    } else {
      shown += c;
    }
  }
  return shown;
}

void appendAsItem(std::string& out, std::string_view text, TerminalKind kind) {
  if (kind == TerminalKind::none) {
    out.append(text);
  } else if (kind == TerminalKind::utf8) {
    for (char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 128) {
        appendUtf8(out, kCodePage437High[b - 128]);
      } else if (isControl(b)) {
        appendUtf8(out, kCodePage437Low[b == 127 ? 32 : b]);
      } else {
        out += c;
      }
    }
  } else {
    // Without UTF-8 there is no glyph to show: a mark in the byte's column.
    for (char c : text) out += isControl(static_cast<unsigned char>(c)) ? '?' : c;
  }
}

Console::Console(int fd, Kind kind)
    : fd_(fd), terminal_(kind != Kind::pipe), utf8_(kind == Kind::utf8Terminal) {}

Console::~Console() { flush(); }

Console Console::forStandardOutput() {
  Kind kind = Kind::pipe;
  if (host::isTerminal(host::kStandardOutput)) {
    kind = host::localeIsUtf8() ? Kind::utf8Terminal : Kind::terminal;
  }
  return Console(host::kStandardOutput, kind);
}

Console Console::capturing() { return Console(-1, Kind::pipe); }
Console Console::discarding() { return Console(kDiscard, Kind::pipe); }
Console Console::capturingTerminal() { return Console(-1, Kind::terminal); }
Console Console::capturingUtf8Terminal() { return Console(-1, Kind::utf8Terminal); }

void Console::putText(std::string_view text) {
  appendAsItem(pending_, text,
               !terminal_ ? TerminalKind::none : utf8_ ? TerminalKind::utf8 : TerminalKind::plain);
  flushIfDue();
}

void Console::putControl(std::string_view bytes) {
  pending_.append(bytes);
  flushIfDue();
}

void Console::flushIfDue() {
  // A screen shows progress as it happens; a file or pipe takes it in
  // larger writes.
  if (fd_ == kDiscard) {
    pending_.clear();
  } else if (fd_ >= 0 && ((terminal_ && !held_) || pending_.size() >= 4096)) {
    flush();
  }
}

void Console::write(std::string_view item) {
  if (item.empty()) return;
  const int length = static_cast<int>(item.size() > 100000 ? 100000 : item.size());
  if (used_ > 0 && length > kWidth - used_) lineEnd();
  putText(item);
  if (terminal_) {
    // The screen wraps a full row; a row of exactly 80 stays full until the
    // next byte, so a line end after it leaves no empty row.
    used_ += length;
    while (used_ > kWidth) used_ -= kWidth;
  } else {
    used_ += length;
  }
}

void Console::lineEnd() {
  if (quiet_ && used_ == 0) return;
  textLineEnd();
}

void Console::textLineEnd() {
  putControl("\r\n");
  used_ = 0;
}

void Console::cursorToLineStart() {
  if (!terminal_ || quiet_) return;
  putControl(used_ == kWidth ? "\r\n" : "\r");
  used_ = 0;
}

void Console::progress(std::string_view item) {
  if (!quiet_) write(item);
}

void Console::flush() {
  if (fd_ < 0) return;
  // A closed console loses its text; the run goes on.
  (void)host::writeConsole(fd_, pending_);
  pending_.clear();
}

}  // namespace kvx
