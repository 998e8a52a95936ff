// The console: an 80-column screen, or a file or pipe standing in for it.
//
// Output is a sequence of items. An item that does not fit in the rest of
// the row starts a new row unless the row is empty. Line ends are CR LF. On
// a terminal, rows wrap at the 80th column and cursorToLineStart writes a CR.
// On a file or pipe every byte goes out raw, rows are never broken inside an
// item and cursorToLineStart writes nothing.
//
// An item is text to be shown, never a control: it may hold bytes of the
// run's inputs (names, command words, text written to SCRN: or CONS:), and
// the program's own items hold no control bytes. Every control byte the
// program means comes from lineEnd and cursorToLineStart. So on a terminal
// in a UTF-8 locale an item's bytes 1-31, 127 and 128-255 are shown as their
// code page 437 characters; on a terminal that is not in UTF-8, an item's
// bytes 1-31 and 127-159 (the controls of a terminal in ASCII or an 8-bit
// code) are shown as "?". Each byte of an item takes one column.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// What a file descriptor is, for text that a terminal would act on.
enum class TerminalKind { none, plain, utf8 };
TerminalKind terminalKindOf(int fd);

// A message of the companion programs as it may reach `kind`: on a
// terminal its control bytes (a raw ESC taken from a name) show as the
// console shows an item's, as code page 437 characters in a UTF-8 locale
// and as "?" otherwise; every other byte, and everything off a terminal, is
// left as it is (host names may be UTF-8).
std::string shownControls(std::string_view text, TerminalKind kind);

// Appends `text` to `out` as the console shows an item's bytes on `kind`:
// on a terminal in a UTF-8 locale bytes 1-31, 127 and 128-255 as their code
// page 437 characters, on another terminal bytes 1-31 and 127-159 as "?",
// and off a terminal as they stand (for the texts of control files and
// templates, which are code page 437).
void appendAsItem(std::string& out, std::string_view text, TerminalKind kind);

class Console {
 public:
  static constexpr int kWidth = 80;

  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // A console on this process's standard output, a terminal or not.
  static Console forStandardOutput();
  // A console that keeps everything in captured() and writes nothing (for
  // tests, and for runs whose console nobody reads), laid out as on a file
  // or pipe.
  static Console capturing();
  // A console laid out as on a file or pipe that keeps nothing and writes
  // nothing: for a run whose console nobody reads, in memory that does not
  // grow with what the run prints.
  static Console discarding();
  // The same as capturing, laid out as on a terminal whose locale is not
  // UTF-8 ...
  static Console capturingTerminal();
  // ... and as on a terminal in a UTF-8 locale.
  static Console capturingUtf8Terminal();

  void write(std::string_view item);
  void lineEnd();
  void cursorToLineStart();

  // The line end of text written to the console as to a file (SCRN:,
  // CONS:): lineEnd, kept even where progress is left out.
  void textLineEnd();

  // A progress item ("Parsing", its dots, "FRAME 001"): written as any
  // item, unless progress is left out.
  void progress(std::string_view item);
  // From now on progress items are left out, and with them the layout that
  // only serves them: cursorToLineStart, and every lineEnd on an empty row
  // (the program's own texts never end an empty row but to close a
  // progress row). Every other item and line end is written as before.
  void leaveOutProgress() { quiet_ = true; }

  // Hands everything written so far to the output (before another program
  // writes to the same output, and at the end of the run).
  void flush();

  // Between hold and release a screen's output waits, so that the items of
  // one progress text reach it in one write.
  void hold() { held_ = true; }
  void release() {
    held_ = false;
    if (terminal_) flush();
  }

  // Columns used in the current row (0 when the row is empty).
  int used() const { return used_; }
  const std::string& captured() const { return pending_; }

 private:
  enum class Kind { pipe, terminal, utf8Terminal };
  // fd -1 keeps everything in captured(); kDiscard keeps nothing.
  static constexpr int kDiscard = -2;
  Console(int fd, Kind kind);
  void putText(std::string_view text);
  void putControl(std::string_view bytes);
  void flushIfDue();

  int fd_;
  bool terminal_;
  bool utf8_;
  int used_ = 0;
  bool held_ = false;
  bool quiet_ = false;
  std::string pending_;
};

}  // namespace kvx
