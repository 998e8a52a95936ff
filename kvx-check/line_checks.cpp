/*
 * Checks one statement for numbers and control bytes that a run would read otherwise than they
 * look. For numbers, it picks the tokens by the kind of statement, reads them with the run's own
 * number functions and reports at most one finding for a token, with a repair where letters O
 * stand for zeros. For control bytes, it looks at the raw line and reports the first one, worded
 * by where it stands. Nothing is kept between statements.
 */
#include "kvx-check/line_checks.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "control/commands.h"
#include "engine/variables.h"
#include "kvx-check/shown.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

// The number tokens of a statement: which tokens a run reads as numbers.
std::vector<int> numberTokens(const ControlStatement& s) {
  if (s.isDefinition) {
    if (s.tokens[2] == kRepeatWord) return {3, 4, 5, 6, 7};
    return {2, 3};
  }
  const std::string& first = s.tokens[1];
  // The word must fill the whole token but for the "=": the size test keeps a command from
  // matching a longer one that merely begins with the same letters. Other commands have no number
  // token to check.
  for (const CommandWord& command : commandWords()) {
    if (command.parameter == CommandParameter::wholeNumber && first.size() == command.word.size() + 1 &&
        first.starts_with(command.word) && first.back() == '=') {
      return {2};
    }
  }
  return {};
}

// Whether token `n` of `s` is a 16-bit field (a frame or a count).
bool isWholeNumberToken(const ControlStatement& s, int n) {
  // For a command, numberTokens returns a token only when its parameter is a whole number, so no
  // further test is needed.
  if (!s.isDefinition) return true;
  if (s.tokens[2] == kRepeatWord) return n == 5 || n == 6;
  return n == 2;
}

// The repair of a number whose ignored rest is the letter O written for
// the digit 0 ("3O"): the zeros, when the whole word then reads as one
// number.
std::optional<Replacement> letterOForZero(const std::string& token, size_t used, size_t column) {
  std::string mended = token;
  // With "3O" and used = 1 the word becomes "30", which reads to its end, so the repair puts "0"
  // in place of the one byte at column + 1. "1O.5" gets no repair, because the ignored rest also
  // holds ".".
  for (size_t i = used; i < mended.size(); ++i) {
    if (mended[i] != 'O') return std::nullopt;
    mended[i] = '0';
  }
  size_t mendedUsed = 0;
  if (!parseNumber(mended, &mendedUsed).ok() || mendedUsed != mended.size()) return std::nullopt;
  return Replacement{column + used, token.size() - used, mended.substr(used)};
}

void checkNumbers(Findings& findings, const ControlFile& c, const ControlStatement& s) {
  const std::string& raw = s.text;
  for (int n : numberTokens(s)) {
    // The list names the places where numbers may stand; a short line lacks some of them, and a
    // missing token is no finding here.
    if (n > s.tokenCount) continue;
    const std::string& token = s.tokens[n];
    const size_t column = s.columns[static_cast<size_t>(n) - 1];
    // Taken from the raw line, so that the message quotes the user's spelling and not the
    // upper-cased token.
    const std::string written = raw.substr(column - 1, token.size());
    size_t used = 0;
    const Result<double> parsed = parseNumber(token, &used);
    const bool whole = isWholeNumberToken(s, n);
    if (!parsed.ok()) {
      addAtColumn(findings, c, s, column, Code::unreadableNumber,
                  "the number \"" + visible(written) +
                      "\" cannot be read: the run ignores it and keeps the value it had before")
          .length = token.size();
      continue;
    }
    std::string reads;
    if (whole) {
      // The range is tested before the ignored rest: "40000X" as a frame is reported as out of
      // range only, since the run drops the whole number and there is no value to quote as read.
      const Result<int16_t> frame = roundToInt16(parsed.value());
      if (!frame.ok()) {
        addAtColumn(findings, c, s, column, Code::numberOutOf16Bits,
                    "the number \"" + visible(written) +
                        "\" does not fit -32768 to 32767: the run ignores it and keeps the "
                        "value it had before")
            .length = token.size();
        continue;
      }
      reads = formatInteger(frame.value());
    } else {
      const Result<float> value = roundToSingle(parsed.value());
      if (!value.ok()) {
        addAtColumn(findings, c, s, column, Code::numberTooLarge,
                    "the number \"" + visible(written) +
                        "\" is too large for a value: the run ignores it and keeps the value it "
                        "had before")
            .length = token.size();
        continue;
      }
      reads = formatSingle(value.value());
    }
    // The reader accepts a word without any digits as 0 and uses none of its characters, so this
    // case is told apart by `used` and not by a failed result.
    if (used == 0) {
      addAtColumn(findings, c, s, column, Code::notANumber,
                  "\"" + visible(written) + "\" is not a number: it reads as 0")
          .length = token.size();
    } else if (used < token.size()) {
      // The finding points at the ignored characters, not at the number: for "12AB" at column 5 it
      // stands at column 7 with length 2.
      Finding& f = addAtColumn(findings, c, s, column + used, Code::numberWithTrailingText,
                               "the number \"" + visible(written) + "\" reads as " + reads +
                                   ": the characters \"" + visible(written.substr(used)) +
                                   "\" after it are ignored");
      f.length = token.size() - used;
      f.fix = letterOForZero(token, used, column);
    }
  }
}

std::string byteName(char c) {
  if (c == '\t') return "a tab (code 9)";
  char text[32];
  // The cast keeps a byte above 127 from printing as a negative code where char is signed. The
  // longest text, with a three-digit code, takes 26 bytes with its terminator.
  std::snprintf(text, sizeof text, "a control byte (code %d)", static_cast<unsigned char>(c));
  return text;
}

void checkControlBytes(Findings& findings, const ControlFile& c, const ControlStatement& s) {
  const std::string& raw = s.text;
  const size_t at = static_cast<size_t>(
      std::find_if(raw.begin(), raw.end(), isControlByte) - raw.begin());
  if (at == raw.size()) return;
  // The blank-separated word that holds the byte.
  size_t from = raw.rfind(kBlank, at);
  // Only blanks bound the word, as in the run's own splitting: for "A", a tab, "B 3" the word is
  // "A", the tab and "B" together, and the tab is shown in visible form.
  from = from == std::string::npos ? 0 : from + 1;
  size_t to = raw.find(kBlank, at);
  if (to == std::string::npos) to = raw.size();
  const std::string word = visible(std::string_view(raw).substr(from, to - from));
  const std::string what = byteName(raw[at]);
  std::string message;
  // `at` counts from 0 and the column from 1, so this also holds when the control byte is itself
  // the first byte of the first word.
  if (at + 1 == s.columns[0] || at < s.columns[0]) {
    message = what + " before the first word is not a blank and is not trimmed: the line "
                     "begins with the word \"" + word + "\", which is neither a command nor a "
                     "variable";
  } else if (!s.isDefinition && s.tokens[1] == "COMMAND=") {
    message = what + " is not a blank: it goes into the render command as it stands";
  } else {
    message = what + " is not a blank: it does not separate words and stays part of \"" +
              word + "\"";
  }
  addAtColumn(findings, c, s, at + 1, Code::controlByte, message).length = 1;
}

}  // namespace

void checkStatementLine(Findings& findings, const ControlFile& c, const ControlStatement& s) {
  checkNumbers(findings, c, s);
  checkControlBytes(findings, c, s);
}

}  // namespace kvx::check
