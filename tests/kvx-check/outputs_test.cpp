// Where kvx-check's outputs may go: never onto a file the check reads,
// however it is named; whole or not at all; and every write checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kvx-check/check_run.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

const Files kAnim = {{"ANIM.KVX", crlf({"FRAMES=3", "!X 1 0", "!X 3 1"})},
                     {"ANIM.000", crlf({"!X"})}};

// Runs `script` in sh with kvx-check as $0, standard error kept in "err".
Outcome inShell(const std::string& script, const Files& inputs = kAnim,
                const std::map<std::string, std::string>& hardLinks = {},
                const std::map<std::string, std::string>& symbolicLinks = {}) {
  Invocation invocation = kvxCheckInShell(script, inputs);
  invocation.hardLinks = hardLinks;
  invocation.symbolicLinks = symbolicLinks;
  return run(invocation);
}

TEST(KvxCheckOutputs, NeverOntoAFileTheCheckReads) {
  struct Case {
    std::string options;  // in the shell's words
    std::string message;  // on standard error
  };
  const std::vector<Case> cases = {
      {"--table=ANIM.KVX", "ANIM.KVX: refusing to write the table onto the control file"},
      {"--table=./ANIM.KVX", "./ANIM.KVX: refusing to write the table onto the control file"},
      {"--table=\"$PWD/ANIM.KVX\"", "/ANIM.KVX: refusing to write the table onto the control file"},
      {"--table=/proc/self/cwd/ANIM.KVX",
       "/proc/self/cwd/ANIM.KVX: refusing to write the table onto the control file"},
      {"--table=SOFT", "SOFT: refusing to write the table onto the control file"},
      {"--table=HARD", "HARD: refusing to write the table onto the control file"},
      {"--table=ANIM.000", "ANIM.000: refusing to write the table onto the template"},
      {"--plot=ANIM.KVX", "ANIM.KVX: refusing to write the plot onto the control file"},
      {"--plot=HARD", "HARD: refusing to write the plot onto the control file"},
      {"--table=t.csv --plot=t.csv", "t.csv: refusing to write the plot onto the table"},
  };
  for (const Case& c : cases) {
    const Outcome o = inShell("\"$0\" " + c.options + " anim 2>err; echo $?", kAnim,
                              {{"HARD", "ANIM.KVX"}}, {{"SOFT", "ANIM.KVX"}});
    EXPECT_EQ(o.console, "2\n") << c.options;
    const std::string err = o.files.count("err") ? o.files.at("err") : "";
    EXPECT_TRUE(err.starts_with("kvx-check: ") && err.ends_with(c.message + "\n"))
        << c.options << ": " << err;
    EXPECT_EQ(o.files.at("ANIM.KVX"), kAnim.at("ANIM.KVX")) << c.options;
    EXPECT_EQ(o.files.at("ANIM.000"), kAnim.at("ANIM.000")) << c.options;
    EXPECT_EQ(o.files.count("t.csv"), 0u) << c.options;
  }
}

// A table that cannot be written whole (here the file size limit stops it)
// leaves the old one as it was, and nothing beside it.
TEST(KvxCheckOutputs, AFailedTableLeavesTheOldOneWhole) {
  Files inputs = {{"ANIM.KVX", crlf({"FRAMES=999", "!A 1 0", "!A 999 1", "!B 1 1", "!B 999 0"})},
                  {"ANIM.000", crlf({"!A !B"})},
                  {"t.csv", "the old table\n"}};
  const Outcome o = inShell("trap '' XFSZ; ulimit -f 4; \"$0\" --table=t.csv anim 2>err; echo $?",
                            inputs);
  EXPECT_EQ(o.console, "1\n");
  inputs["err"] = "kvx-check: cannot write t.csv: File too large\n";
  EXPECT_EQ(o.files, inputs);
}

// A table or plot over a symbolic link replaces the link's target whole
// and keeps the link; a new file gets 0666 less the umask, a replaced one
// keeps its mode.
TEST(KvxCheckOutputs, LinksAndModesAreKept) {
  Files inputs = kAnim;
  inputs["old.csv"] = "old\n";
  inputs["kept.svg"] = "old\n";
  const Outcome o = inShell(
      "chmod 640 old.csv kept.svg; umask 027; \"$0\" --table=link.csv --plot=kept.svg anim; "
      "test -L link.csv && echo link; stat -c %a old.csv kept.svg; "
      "umask 002; \"$0\" --table=new.csv anim; stat -c %a new.csv; "
      "umask 077; \"$0\" --plot=private.svg anim; stat -c %a private.svg",
      inputs, {}, {{"link.csv", "old.csv"}});
  EXPECT_EQ(o.console, "link\n640\n640\n664\n600\n");
  EXPECT_TRUE(o.files.at("old.csv").starts_with("frame,")) << o.files.at("old.csv");
  EXPECT_TRUE(o.files.at("kept.svg").starts_with("<?xml") || o.files.at("kept.svg").starts_with("<svg"));
}

// A FIFO is written to as it is, with a reader; without one the check fails
// at once rather than wait. Neither replaces the FIFO.
TEST(KvxCheckOutputs, FifosAreWrittenDirectly) {
  const Outcome o = inShell(
      "mkfifo t.fifo; cat t.fifo >got & \"$0\" --table=t.fifo anim; echo $?; wait; "
      "test -p t.fifo && echo fifo; "
      "\"$0\" --table=t.fifo anim 2>err; echo $?; test -p t.fifo && echo fifo");
  EXPECT_EQ(o.console, "0\nfifo\n1\nfifo\n");
  EXPECT_TRUE(o.files.at("got").starts_with("frame,")) << o.files.at("got");
  EXPECT_TRUE(o.files.at("err").starts_with("kvx-check: cannot write t.fifo: ")) << o.files.at("err");
}

// A device is written to, never replaced: a private null device takes the
// table, a private full device fails it (made with mknod, as root only;
// nothing under /dev is touched). The owner, group and set-group-id bit of
// a replaced file stay.
TEST(KvxCheckOutputs, DevicesAndOwnersAreKept) {
  const Outcome root = inShell("id -u");
  if (root.console != "0\n") GTEST_SKIP() << "mknod and chown need root";
  Files inputs = kAnim;
  inputs["owned.csv"] = "old\n";
  const Outcome o = inShell(
      "mknod null c 1 3 && mknod full c 1 7 || exit; "
      "\"$0\" --table=null anim; echo $?; test -c null && echo device; "
      "\"$0\" --table=full anim 2>err; echo $?; test -c full && echo device; rm -f null full; "
      "chown 65534:65534 owned.csv && chmod 2664 owned.csv || exit; "
      "\"$0\" --table=owned.csv anim; stat -c '%u:%g %a' owned.csv",
      inputs);
  EXPECT_EQ(o.console, "0\ndevice\n1\ndevice\n65534:65534 2664\n");
  EXPECT_TRUE(o.files.at("err").starts_with("kvx-check: cannot write full: ")) << o.files.at("err");
  EXPECT_TRUE(o.files.at("owned.csv").starts_with("frame,"));
}

// --fix on a control file reached by a symbolic link repairs the link's
// target and keeps the link; on one with other hard links it repairs the
// file itself, so that every name shows the repair.
TEST(KvxCheckOutputs, FixThroughLinks) {
  const std::string broken = crlf({"FRAMS=3", "FRAMES=3"});
  const std::string repaired = crlf({"FRAMES=3", "FRAMES=3"});
  const Files inputs = {{"target.kvx", broken}, {"hard.kvx", broken}, {"A.000", crlf({"x"})},
                        {"B.000", crlf({"x"})}};
  const Outcome o = inShell(
      "\"$0\" --fix a.kvx 2>err; test -L a.kvx && echo link; "
      "\"$0\" --fix b.kvx 2>>err; test b.kvx -ef hard.kvx && echo same; stat -c %h hard.kvx",
      inputs, {{"b.kvx", "hard.kvx"}}, {{"a.kvx", "target.kvx"}});
  EXPECT_EQ(o.console, "link\nsame\n2\n");
  EXPECT_EQ(o.files.at("target.kvx"), repaired);
  EXPECT_EQ(o.files.at("hard.kvx"), repaired);
  EXPECT_EQ(o.files.at("b.kvx"), repaired);
}

// Standard output takes the table or the plot as it is, by "-" or by a
// name that reaches it (/dev/stdout is looked at, never opened or
// replaced): a redirection to a file stays that file, and the report goes
// to standard error.
TEST(KvxCheckOutputs, StandardOutputIsWrittenDirectly) {
  const Outcome o = inShell(
      "\"$0\" --plot=- anim >plot.svg 2>err; echo $?; "
      "\"$0\" --table=/dev/stdout anim >table.csv; echo $?; "
      "\"$0\" --table=- --plot=- anim 2>/dev/null; echo $?");
  EXPECT_EQ(o.console, "0\n0\n2\n");
  EXPECT_NE(o.files.at("plot.svg").find("<svg"), std::string::npos);
  EXPECT_TRUE(o.files.at("table.csv").starts_with("frame,")) << o.files.at("table.csv");
}

// A file the user may not write is neither replaced by the table nor
// repaired (where permission bits hold: not for root).
TEST(KvxCheckOutputs, ReadOnlyFilesAreRefused) {
  if (inShell("id -u").console == "0\n") GTEST_SKIP() << "permission bits do not hold for root";
  Files inputs = {{"a.kvx", crlf({"FRAMS=3", "FRAMES=3"})}, {"A.000", crlf({"x"})},
                  {"t.csv", "old\n"}};
  const Outcome o = inShell(
      "chmod 444 t.csv a.kvx; \"$0\" --table=t.csv a >/dev/null 2>err; echo $?; "
      "\"$0\" --fix a.kvx >/dev/null 2>>err; "
      "echo $?; chmod 644 t.csv a.kvx",
      inputs);
  EXPECT_EQ(o.console, "1\n1\n");
  EXPECT_EQ(o.files.at("t.csv"), "old\n");
  EXPECT_EQ(o.files.at("a.kvx"), inputs.at("a.kvx"));
  EXPECT_EQ(o.files.at("err"),
            "kvx-check: cannot write t.csv: Permission denied\n"
            "kvx-check: cannot repair a.kvx: Permission denied\n");
}

// A full standard output is told, and the status is not 0. The full device
// is a private one (made with mknod, as root only).
TEST(KvxCheckOutputs, AFullStandardOutputFails) {
  if (inShell("id -u").console != "0\n") GTEST_SKIP() << "mknod needs root";
  Files inputs = kAnim;
  inputs["ANIM.000"] = crlf({"!X !Q"});  // one warning to report
  const std::vector<std::string> options = {"", "--format=json", "--table -", "--help",
                                            "--version"};
  for (const std::string& option : options) {
    const Outcome o = inShell(
        "mknod full c 1 7 || exit; \"$0\" " + option + " anim >full 2>err; echo $?; rm -f full",
        inputs);
    EXPECT_EQ(o.console, "1\n") << option;
    // With the table on standard output the report goes to standard error.
    const std::string err = o.files.at("err");
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "kvx-check: cannot write standard output: No space left on device\n")
        << option;
    EXPECT_EQ(err.find('\n') + 1 == err.size(), option != "--table -") << err;
  }
}

// Values near the largest float: every coordinate of the plot is a finite
// number within the picture, and the table keeps the values' exact texts.
TEST(KvxCheckOutputs, PlotCoordinatesStayFinite) {
  const Files inputs = {
      {"a.kvx", crlf({"FRAMES=3", "!X 1 -3.4E38", "!X 3 3.4E38", "!Y 1 3.4E38", "!Y 3 3.4E38",
                      "!Z 1 -3.4E38", "!Z 2 1", "!Z 3 -3.4E38"})},
      {"a.000", crlf({"!X !Y !Z"})}};
  const Outcome o = run(kvxCheck({"--plot=a.svg", "--table=a.csv", "a.kvx"}, inputs));
  EXPECT_EQ(o.exitStatus, 0) << o.console;
  ASSERT_EQ(o.files.count("a.svg"), 1u);
  const std::string& svg = o.files.at("a.svg");
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  // Every number of the x, y, width, height, cx, cy and points attributes.
  const double height = std::stod(svg.substr(svg.find("height=\"") + 8));
  size_t numbers = 0;
  for (const char* attribute : {" x=\"", " y=\"", " x1=\"", " y1=\"", " x2=\"", " y2=\"",
                                " cx=\"", " cy=\"", " points=\""}) {
    for (size_t at = svg.find(attribute); at != std::string::npos;
         at = svg.find(attribute, at + 1)) {
      const size_t from = at + std::string(attribute).size();
      std::string value = svg.substr(from, svg.find('"', from) - from);
      for (char& ch : value) ch = ch == ',' ? ' ' : ch;
      std::istringstream words(value);
      for (double v; words >> v; ++numbers) {
        EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= std::max(height, 720.0))
            << attribute << value;
      }
    }
  }
  EXPECT_GT(numbers, 50u);
  EXPECT_EQ(o.files.at("a.csv"),
            "frame,!X,!Y,!Z,rendered\n"
            "1,-3.4E+38,3.4E+38,-3.4E+38,yes\n"
            "2,0,3.4E+38,1,yes\n"
            "3,3.4E+38,3.4E+38,-3.4E+38,yes\n");
}

}  // namespace
}  // namespace kvx::e2e
