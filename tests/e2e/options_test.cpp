// The command lines of kvx, kvx-run and kvx-check: --help and --version in
// the GNU form, kvx's leading options and -q, and usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

std::string versionOf(const std::string& program) {
  return program +
         " 2.0\n"
         "Copyright (C) 2026 the KVX developers.\n"
         "License MIT: its terms come with every copy of KVX.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string tryHelp(const std::string& program, const std::string& error) {
  return program + ": " + error + "\nTry '" + program + " --help' for more information.\n";
}

const char kKvxUsage[] = "Usage: kvx [OPTION]... CONTROLFILE\n";

struct OptionCase {
  std::string program;  // kvx, kvx-run or kvx-check
  std::vector<std::string> arguments;
  std::string out;  // standard output, or its first line with `outStart`
  bool outStart;
  std::string errors;
  int status;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.program;
  for (const std::string& a : c.arguments) *os << " " << a;
}

// The usage text without the banner, as `kvx -q` shows it.
std::string usageLines() {
  return crlf({"USAGE: KVX [filename]", "  Where the filename is the name of",
               "  a KVX control file. Refer to the", "  documentation for information on",
               "  control file commands or send $15", "  to the address above for a disk",
               "  and printed documentation."});
}

const Files kInputs = {{"ANIM.KVX", crlf({"FRAMES=1"})}, {"ANIM.000", crlf({"x"})}};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, GiveTheirTextAndStatus) {
  const OptionCase& c = GetParam();
  Invocation inv;
  if (c.program == "kvx-run") inv.program = KVX_RUN_BINARY;
  if (c.program == "kvx-check") inv.program = KVX_CHECK_BINARY;
  if (c.program == "kvx" && programIsWindows()) GTEST_SKIP() << "standard error on wine";
  inv.arguments = c.arguments;
  inv.inputs = kInputs;
  inv.captureErrors = true;
  const Outcome o = run(inv);
  if (c.outStart) {
    EXPECT_EQ(o.console.substr(0, o.console.find('\n') + 1), c.out);
  } else {
    EXPECT_EQ(o.console, c.out);
  }
  EXPECT_EQ(o.errors, c.errors);
  EXPECT_EQ(o.exitStatus, c.status);
  EXPECT_EQ(o.files, kInputs) << "no file is written";
}

INSTANTIATE_TEST_SUITE_P(
    ThreePrograms, Options,
    ::testing::Values(
        OptionCase{"kvx", {"--help"}, kKvxUsage, true, "", 0},
        OptionCase{"kvx", {"--version"}, versionOf("kvx"), false, "", 0},
        // Long options shortened, as GNU tools take them; the first of
        // --help and --version acts.
        OptionCase{"kvx", {"--vers"}, versionOf("kvx"), false, "", 0},
        OptionCase{"kvx", {"-q", "--h", "--version"}, kKvxUsage, true, "", 0},
        // Without a control file -q still shows the usage text, not the banner.
        OptionCase{"kvx", {"-q"}, usageLines(), false, "", 0},
        OptionCase{"kvx", {"--quiet", "--"}, usageLines(), false, "", 0},
        OptionCase{
            "kvx", {"--frames"}, "", false, tryHelp("kvx", "unrecognized option '--frames'"), 2},
        OptionCase{"kvx", {"-qv", "anim"}, "", false, tryHelp("kvx", "invalid option -- 'v'"), 2},
        OptionCase{"kvx",
                   {"--help=all"},
                   "",
                   false,
                   tryHelp("kvx", "option '--help' doesn't allow an argument"),
                   2},
        // After the control file's name every word is the name's, as ever.
        OptionCase{"kvx",
                   {"-q", "anim", "--help"},
                   crlf({"ERROR: Unable to open ANIM --HELP.KVX"}),
                   false,
                   "",
                   1},
        OptionCase{"kvx",
                   {"-q", "--", "--help"},
                   crlf({"ERROR: Unable to open --HELP.KVX"}),
                   false,
                   "",
                   1},
        OptionCase{"kvx-run",
                   {"--help"},
                   "Usage: kvx-run [OPTION]... BATCHFILE [START [STOP]]\n",
                   true,
                   "",
                   0},
        OptionCase{"kvx-run", {"--version"}, versionOf("kvx-run"), false, "", 0},
        OptionCase{
            "kvx-run", {"--frob"}, "", false, tryHelp("kvx-run", "unknown option --frob"), 2},
        OptionCase{
            "kvx-check", {"--help"}, "Usage: kvx-check [OPTION]... CONTROLFILE...\n", true, "", 0},
        OptionCase{"kvx-check", {"--version"}, versionOf("kvx-check"), false, "", 0},
        OptionCase{"kvx-check",
                   {"--frob"},
                   "",
                   false,
                   tryHelp("kvx-check", "unknown option '--frob'"),
                   2}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::to_string(info.index); });

// -q leaves out the banner and the progress; the messages, the files and
// the exit status are those of the same run without it.
struct QuietCase {
  const char* name;
  Files inputs;
  std::string console;  // with -q
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class Quiet : public ::testing::TestWithParam<QuietCase> {};

TEST_P(Quiet, LeavesOutTheBannerAndTheProgressOnly) {
  const QuietCase& c = GetParam();
  const Outcome loud = run({"anim"}, c.inputs);
  const Outcome quiet = run({"-q", "anim"}, c.inputs);
  EXPECT_EQ(quiet.console, c.console);
  EXPECT_EQ(quiet.files, loud.files);
  EXPECT_EQ(quiet.exitStatus, loud.exitStatus);
  // The same messages, each on its own rows (where the progress row they
  // broke left an empty row, -q leaves none).
  for (size_t from = 0, to; (to = c.console.find("\r\n", from)) != std::string::npos;
       from = to + 2) {
    EXPECT_NE(loud.console.find(c.console.substr(from, to + 2 - from)), std::string::npos)
        << loud.console;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Quiet,
    ::testing::Values(
        QuietCase{
            "Complete",
            {{"ANIM.KVX", crlf({"FRAMES=3", "!X 1 0", "!X 3 1"})}, {"ANIM.000", crlf({"x = !X"})}},
            "KVX run complete.\r\n"},
        QuietCase{
            "ParseErrors",
            {{"ANIM.KVX", crlf({"FRAMES=2", "FRAME=2", "STOP=3"})}, {"ANIM.000", crlf({"x"})}},
            crlf({"ERROR, LINE 2 ", "Unknown command \"FRAME\""})},
        QuietCase{
            "WarningThenComplete",
            {{"ANIM.KVX", crlf({"FRAMES=2", "ERRORS=OFF", "FRAME=2"})}, {"ANIM.000", crlf({"x"})}},
            crlf({"ERROR, LINE 3 ", "Unknown command \"FRAME\"", "KVX run complete."})},
        QuietCase{"FrameError",
                  {{"ANIM.KVX", crlf({"FRAMES=2"})}},
                  crlf({"ERROR: Unable to open source file ANIM.000"})},
        QuietCase{"MissingControlFile", {}, crlf({"ERROR: Unable to open ANIM.KVX"})}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return info.param.name; });

TEST(Options, AControlFileNamedWithALeadingDash) {
  const Files inputs = {{"-ANIM.KVX", crlf({"FRAMES=1"})}, {"-ANIM.000", crlf({"x"})}};
  const Outcome o = run({"-q", "./-anim"}, inputs);
  EXPECT_EQ(o.console, "KVX run complete.\r\n");
  EXPECT_EQ(o.files.count("-ANIM.001"), 1u);
  EXPECT_EQ(o.files.count("-ANIM.BAT"), 1u);
}

}  // namespace
}  // namespace kvx::e2e
