// Runs in hostile or unlucky surroundings: outputs that reach the inputs
// through links and other spellings, stale entries, inputs that are no
// regular files, closed standard descriptors, a console pipe closed early,
// and signals in the middle of a run. The inputs always stay as they were,
// a frame file on disk is whole, and the batch file holds a block for
// exactly the frames whose files are there.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

std::string extension(int frame) {
  std::string digits = "00" + std::to_string(frame);
  return digits.substr(digits.size() - 3);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  Invocation setup;     // inputs and links
  std::string console;  // after parsedRun
  std::string batch;    // the batch file left, empty for none
  int controlLines;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// However the name reaches an input, the input is refused and kept.
TEST_P(Refusals, KeepEveryInputByteForByte) {
  const RefusalCase& c = GetParam();
  if (programIsWindows()) GTEST_SKIP() << "links and /proc are a POSIX host's";
  Invocation inv = c.setup;
  inv.arguments = c.arguments;
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(c.controlLines, 0, 0) + c.console);
  EXPECT_EQ(o.exitStatus, 1);
  Files expected = inv.inputs;
  for (const auto& [link, target] : inv.hardLinks) expected[link] = inv.inputs[target];
  for (const auto& [link, target] : inv.symbolicLinks) {
    expected[link] = target == "." ? "" : inv.inputs[target];
  }
  if (!c.batch.empty()) expected["ANIM.BAT"] = c.batch;
  EXPECT_EQ(o.files, expected);
}

Invocation withInputs(Files inputs) {
  Invocation inv;
  inv.inputs = std::move(inputs);
  return inv;
}

Invocation withHardLink(Files inputs, std::string link, std::string target) {
  Invocation inv = withInputs(std::move(inputs));
  inv.hardLinks[link] = target;
  return inv;
}

Invocation withSymbolicLink(Files inputs, std::string link, std::string target) {
  Invocation inv = withInputs(std::move(inputs));
  inv.symbolicLinks[link] = target;
  return inv;
}

const std::string kFrameOne = "FRAME 001\r\nERROR: Unable to create frame file ";

INSTANTIATE_TEST_SUITE_P(
    Links, Refusals,
    ::testing::Values(
        RefusalCase{"BatchThroughProc",
                    {"anim"},
                    withInputs({{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=/PROC/SELF/CWD/ANIM.KVX"})},
                                {"ANIM.000", "x\r\n"}}),
                    "\r\nERROR: Cannot create batch file /PROC/SELF/CWD/ANIM.KVX\r\n",
                    "",
                    2},
        RefusalCase{"FramePrefixThroughProc",
                    {"anim.001"},
                    withInputs({{"ANIM.001", crlf({"FRAMES=1", ".NNN=/PROC/SELF/CWD/ANIM"})},
                                {"ANIM.000", "x\r\n"}}),
                    kFrameOne + "/PROC/SELF/CWD/ANIM.001\r\n",
                    kHeader,
                    2},
        RefusalCase{"FrameFileHardLinkOfTheTemplate",
                    {"anim"},
                    withHardLink({{"ANIM.KVX", crlf({"FRAMES=1"})}, {"ANIM.000", "x\r\n"}},
                                 "ANIM.001", "ANIM.000"),
                    kFrameOne + "ANIM.001\r\n",
                    kHeader,
                    1},
        RefusalCase{"FrameFileHardLinkOfTheControlFile",
                    {"anim"},
                    withHardLink({{"ANIM.KVX", crlf({"FRAMES=1"})}, {"ANIM.000", "x\r\n"}},
                                 "ANIM.001", "ANIM.KVX"),
                    kFrameOne + "ANIM.001\r\n",
                    kHeader,
                    1},
        RefusalCase{"BatchFileSymbolicLinkToTheControlFile",
                    {"anim"},
                    withSymbolicLink({{"ANIM.KVX", crlf({"FRAMES=1"})}, {"ANIM.000", "x\r\n"}},
                                     "ANIM.BAT", "ANIM.KVX"),
                    "\r\nERROR: Cannot create batch file ANIM.BAT\r\n",
                    "",
                    1},
        RefusalCase{"FrameFileSymbolicLinkToTheTemplate",
                    {"anim"},
                    withSymbolicLink({{"ANIM.KVX", crlf({"FRAMES=1"})}, {"ANIM.000", "x\r\n"}},
                                     "ANIM.001", "ANIM.000"),
                    kFrameOne + "ANIM.001\r\n",
                    kHeader,
                    1},
        // The control file named through a linked folder, the batch file
        // by its own name.
        RefusalCase{"ControlFileThroughALinkedFolder",
                    {"link/anim"},
                    withSymbolicLink({{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=ANIM.KVX"})},
                                      {"LINK.000", "x\r\n"}},
                                     "LINK", "."),
                    "\r\nERROR: Cannot create batch file ANIM.KVX\r\n",
                    "",
                    2}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(Replacing, HardLinkNamedLikeAFrameFileIsReplacedNotWrittenThrough) {
  if (programIsWindows()) GTEST_SKIP() << "links are a POSIX host's";
  Invocation inv = withHardLink(
      {{"ANIM.KVX", crlf({"FRAMES=1"})}, {"ANIM.000", "new\r\n"}, {"OTHER.TXT", "keep me"}},
      "ANIM.001", "OTHER.TXT");
  inv.arguments = {"anim"};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(1, 0, 0) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.files["OTHER.TXT"], "keep me");
  EXPECT_EQ(o.files["ANIM.001"], "new\r\n");
}

// The rename into place does not get around a permission the user set.
TEST(Replacing, ReadOnlyFrameFileIsStillRefused) {
  if (programIsWindows()) GTEST_SKIP() << "file modes are a POSIX host's";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=2"})}, {"ANIM.000", "x\r\n"}, {"ANIM.002", "old"}};
  inv.readOnly = {"ANIM.002"};
  inv.unprivileged = true;
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(1, 0, 0) + frameProgress({1, 2}) +
                           "\r\nERROR: Unable to create frame file ANIM.002\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  Files expected = inv.inputs;
  expected["ANIM.001"] = "x\r\n";
  expected["ANIM.BAT"] = kHeader + crlf({"  copy ANIM.001 ANIM.VAR", "  "});
  EXPECT_EQ(o.files, expected);
}

// A stale entry that differs only in case gives way to the name the batch
// file and the archiver use.
TEST(Replacing, StaleLowerCaseFrameFileWithZipIsReplacedByTheUpperCaseName) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=2", "ZIP=ON"})},
                {"ANIM.000", "new !FRAME\r\n"},
                {"anim.001", "stale"}};
  inv.folders = {"BIN"};
  // It logs each name it finds as it is spelt.
  inv.programs = {
      {"BIN/pkzip", "#!/bin/sh\n[ -f \"$3\" ] && printf '%s\\n' \"$3\" >> PKZIP.LOG\n"}};
  inv.pathFolder = "BIN";
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 001FRAME 002" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.files.count("anim.001"), 0u);
  EXPECT_EQ(o.files["ANIM.001"], "new 1\r\n");
  EXPECT_EQ(o.files["PKZIP.LOG"], "ANIM.001\nANIM.002\n");  // the archiver found both
}

// ---------------------------------------------------------------------------
// Inputs that are no regular files are refused at once.

TEST(Inputs, FifoAndDeviceAreRefusedWithoutWaiting) {
  if (programIsWindows()) GTEST_SKIP() << "FIFOs and /dev are a POSIX host's";
  {
    Invocation inv;
    inv.arguments = {"anim"};
    inv.fifos = {"ANIM.KVX"};
    Outcome o = run(inv);
    EXPECT_EQ(o.console, banner() + "ERROR: Unable to open ANIM.KVX\r\n");
    EXPECT_EQ(o.exitStatus, 1);
  }
  {
    Outcome o = run({"/dev/zero."}, {});
    EXPECT_EQ(o.console, banner() + "ERROR: Unable to open /DEV/ZERO.\r\n");
    EXPECT_EQ(o.exitStatus, 1);
  }
  for (const std::string source : {"ANIM.000", "/DEV/ZERO."}) {
    Invocation inv;
    inv.arguments = {"anim"};
    inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=1", ".000=" + source})}};
    inv.fifos = {"ANIM.000"};
    Outcome o = run(inv);
    EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 001\r\nERROR: Unable to open source file " +
                             source + "\r\n")
        << source;
    EXPECT_EQ(o.exitStatus, 1);
    EXPECT_EQ(o.files["ANIM.BAT"], kHeader);
  }
}

// ---------------------------------------------------------------------------
// The console never lands in a file, and a console that goes away does not
// end the run.

Files completeRunInputs() {
  return {{"ANIM.KVX", crlf({"FRAMES=999", "COMMAND=R !X", "!X 1 0", "!X 999 998"})},
          {"ANIM.000", "x=!X\r\n"}};
}

void expectCompleteFiles(const Outcome& o) {
  ASSERT_EQ(o.files.size(), 2u + 999u + 1u);
  const std::string& batch = o.files.at("ANIM.BAT");
  EXPECT_EQ(batch.substr(0, kHeader.size()), kHeader);
  EXPECT_NE(batch.find("  copy ANIM.999 ANIM.VAR\r\n  R 998\r\n"), std::string::npos);
  EXPECT_TRUE(batch.ends_with("  R 998\r\n"));
  EXPECT_EQ(batch.find("KAVEX"), std::string::npos);  // no console text in it
  EXPECT_EQ(o.files.at("ANIM.500"), "x=499\r\n");
}

TEST(Console, ClosedStandardDescriptorsTakeNoFile) {
  if (programIsWindows()) GTEST_SKIP() << "descriptors are a POSIX host's";
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    Invocation inv;
    inv.arguments = {"anim"};
    inv.inputs = completeRunInputs();
    inv.closedDescriptors = closed;
    Outcome o = run(inv);
    EXPECT_EQ(o.console, "");
    EXPECT_EQ(o.exitStatus, 0);
    expectCompleteFiles(o);
  }
}

TEST(Console, PipeClosedEarlyLetsTheRunFinish) {
  if (programIsWindows()) GTEST_SKIP() << "SIGPIPE is a POSIX host's";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = completeRunInputs();
  inv.outputLimit = 10;
  Outcome o = run(inv);
  EXPECT_EQ(o.console, banner().substr(0, 10));
  EXPECT_EQ(o.exitStatus, 0);
  expectCompleteFiles(o);
}

// ---------------------------------------------------------------------------
// Signals in the middle of a run.

// The frames whose blocks the batch file holds, in order, after `header`;
// fails the test when anything else stands there.
std::vector<int> blockFrames(const std::string& batch, const std::string& header,
                             const std::string& tail, bool zip) {
  std::vector<int> frames;
  EXPECT_EQ(batch.substr(0, header.size()), header);
  EXPECT_TRUE(batch.ends_with(tail));
  std::string body = batch.substr(header.size(), batch.size() - header.size() - tail.size());
  for (int frame = 1; !body.empty(); ++frame) {
    const std::string file = "ANIM." + extension(frame);
    const std::string block =
        zip ? crlf({":Frame" + std::to_string(frame), "  del ANIM.VAR", "  pkunzip -o ANIM " + file,
                    "  ren " + file + " ANIM.VAR", "  R", "  if {%2}=={" + std::to_string(frame) +
                                                              "} goto Done"})
            : crlf({"  copy " + file + " ANIM.VAR", "  R"});
    if (!body.starts_with(block)) {
      ADD_FAILURE() << "not a whole block of frame " << frame << ": " << body.substr(0, 80);
      break;
    }
    frames.push_back(frame);
    body.erase(0, block.size());
  }
  return frames;
}

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, DuringTheArchiverLeavesARunnableBatchFileForTheFramesTaken) {
  const int signal = GetParam();
  if (programIsWindows()) GTEST_SKIP() << "signals are a POSIX host's";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=40", "ZIP=ON", "JUMP_START=ON", "COMMAND=R"})},
                {"ANIM.000", "x\r\n"}};
  // A slow archiver that takes the frame file away, as the real one does.
  inv.folders = {"BIN"};
  inv.programs = {{"BIN/pkzip", "#!/bin/sh\nsleep 0.1\nmv \"$3\" \"$3.Z\"\n"}};
  inv.pathFolder = "BIN";
  inv.signal = signal;
  inv.signalWhenExists = "ANIM.003.Z";
  Outcome o = run(inv);
  EXPECT_EQ(o.exitStatus, 128 + signal);
  EXPECT_TRUE(o.console.ends_with("\r\nKVX run interrupted.\r\n"));

  std::string header = kHeader + "IF {%1}=={} GOTO Frame1\r\n";
  for (int f = 1; f <= 40; ++f) {
    header += "IF {%1}=={" + std::to_string(f) + "} GOTO Frame" + std::to_string(f) + "\r\n";
  }
  header += "GOTO WarningMsg\r\n";
  const std::vector<int> frames =
      blockFrames(o.files["ANIM.BAT"], header, trailer("1", "40", "ANIM"), true);
  // Frame 3's archiver may be the one the signal reaches: then its frame
  // gets no block.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_LT(frames.size(), 40u);
  // Every frame with a block was taken by the archiver whole.
  for (int frame : frames) EXPECT_EQ(o.files["ANIM." + extension(frame) + ".Z"], "x\r\n");
  // At most the frame being archived is left whole in the folder; nothing
  // else, and no temporary file.
  for (const auto& [name, bytes] : o.files) {
    if (name.starts_with(".")) ADD_FAILURE() << "left behind: " << name;
  }
}

// The archiver that the interpreter starts gets the signal too, and the
// run reports the interruption only once it has ended: the archive and the
// batch file then agree with the message. The stand-in interrupts the run
// itself, then works on (for at most 5 s) unless a signal ends it.
const char kInterruptingArchiver[] =
    "#!/bin/sh\n"
    "trap 'echo \"got $1\" >> ARCHIVER.LOG; exit 143' TERM INT HUP\n"
    "kvx=$PPID\n"
    "[ \"$(cat /proc/$kvx/comm)\" = kvx ] || kvx=$(cut -d' ' -f4 /proc/$kvx/stat)\n"
    "kill -$1 $kvx\n"
    "i=0\n"
    "while [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
    "echo \"ran on\" >> ARCHIVER.LOG\n";

TEST_P(Interrupted, DuringTheArchiverReachesWhatTheInterpreterStartedAndWaitsForIt) {
  const int signal = GetParam();
  if (programIsWindows()) GTEST_SKIP() << "signals are a POSIX host's";
  const char* names[] = {"", "HUP", "INT", "", "", "", "", "", "", "", "", "", "", "", "", "TERM"};
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=2", "ZIP=ON", "COMMAND=R"})}, {"ANIM.000", "x\r\n"}};
  inv.folders = {"BIN"};
  // The signal's name reaches the stand-in through its command line.
  inv.programs = {{"BIN/pkzip.sh", kInterruptingArchiver},
                  {"BIN/pkzip", std::string("#!/bin/sh\nexec pkzip.sh ") + names[signal] + "\n"}};
  inv.pathFolder = "BIN";
  Outcome o = run(inv);
  EXPECT_EQ(o.exitStatus, 128 + signal);
  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001\r\nKVX run interrupted.\r\n");
  Files expected = inv.inputs;
  for (const auto& [name, bytes] : inv.programs) expected[name] = bytes;
  expected["ANIM.001"] = "x\r\n";  // the stand-in moved nothing
  expected["ANIM.BAT"] = kHeader;
  expected["ARCHIVER.LOG"] = std::string("got ") + names[signal] + "\n";
  EXPECT_EQ(o.files, expected);
}

// One that will not end is killed once the grace period is over.
TEST(ArchiverInterrupted, OneThatIgnoresTheSignalIsKilledAfterTheGracePeriod) {
  if (programIsWindows()) GTEST_SKIP() << "signals are a POSIX host's";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=2", "ZIP=ON", "COMMAND=R"})}, {"ANIM.000", "x\r\n"}};
  inv.folders = {"BIN"};
  const std::string stubborn =
      "#!/bin/sh\ntrap '' TERM\nkvx=$PPID\n"
      "[ \"$(cat /proc/$kvx/comm)\" = kvx ] || kvx=$(cut -d' ' -f4 /proc/$kvx/stat)\n"
      "kill -TERM $kvx\nwhile :; do sleep 0.05; done\n";
  inv.programs = {{"BIN/pkzip", stubborn}};
  inv.pathFolder = "BIN";
  Outcome o = run(inv);
  EXPECT_EQ(o.exitStatus, 128 + 15);
  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001\r\nKVX run interrupted.\r\n");
  EXPECT_EQ(o.files.at("ANIM.BAT"), kHeader);
}

TEST_P(Interrupted, DuringALargeTemplateLeavesWholeFrameFilesAndTheirBlocks) {
  const int signal = GetParam();
  if (programIsWindows()) GTEST_SKIP() << "signals are a POSIX host's";
  std::string source;
  for (int i = 0; i < 20000; ++i) source += "line " + std::to_string(i) + " of frame !FRAME\r\n";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=999", "COMMAND=R"})}, {"ANIM.000", source}};
  inv.signal = signal;
  inv.signalWhenExists = "ANIM.003";
  Outcome o = run(inv);
  EXPECT_EQ(o.exitStatus, 128 + signal);
  EXPECT_TRUE(o.console.ends_with("\r\nKVX run interrupted.\r\n"));
  const std::vector<int> frames = blockFrames(o.files["ANIM.BAT"], kHeader, "", false);
  ASSERT_GE(frames.size(), 3u);
  ASSERT_LT(frames.size(), 999u);
  size_t frameFiles = 0;
  for (const auto& [name, bytes] : o.files) {
    if (name.starts_with(".")) ADD_FAILURE() << "left behind: " << name;
    if (name == "ANIM.KVX" || name == "ANIM.000" || name == "ANIM.BAT") continue;
    ++frameFiles;
    const std::string frame = std::to_string(std::stoi(name.substr(5)));
    std::string whole = source;
    for (size_t at = whole.find("!FRAME"); at != std::string::npos; at = whole.find("!FRAME", at)) {
      whole.replace(at, 6, frame);
    }
    EXPECT_EQ(bytes.size(), whole.size()) << name;
    EXPECT_TRUE(bytes == whole) << name << " is not whole";
  }
  EXPECT_EQ(frameFiles, frames.size());
}

// Killed outright while it writes a large frame file, a run leaves every
// frame file on disk whole and, where new files are written without a name
// (a Linux file system that allows it), no temporary file at all.
TEST(Signals, KilledOutrightLeavesWholeFrameFilesAndNoTemporaryFile) {
  if (programIsWindows()) GTEST_SKIP() << "signals are a POSIX host's";
  // The template, or a frame's file of it.
  auto lines = [](const std::string& frame) {
    std::string text;
    for (int i = 0; i < 40000; ++i) {
      text += "line " + std::to_string(i) + " of frame " + frame + "\r\n";
    }
    return text;
  };
  const std::string source = lines("!FRAME");
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=999", "COMMAND=R"})}, {"ANIM.000", source},
                {"ANIM.002", "an older frame file\r\n"}};
  inv.signal = SIGKILL;
  inv.signalWhenExists = "ANIM.004";
  Outcome o = run(inv);
  EXPECT_EQ(o.exitStatus, 128 + SIGKILL);
  const std::vector<int> frames = blockFrames(o.files["ANIM.BAT"], kHeader, "", false);
  size_t frameFiles = 0;
  bool temporary = false;
  for (const auto& [name, bytes] : o.files) {
    if (name.starts_with(".")) temporary = true;
    if (name.starts_with(".") || name == "ANIM.KVX" || name == "ANIM.000" || name == "ANIM.BAT") {
      continue;
    }
    ++frameFiles;
    const std::string frame = std::to_string(std::stoi(name.substr(5)));
    EXPECT_TRUE(bytes == lines(frame)) << name << " is not whole";
  }
  // The frame whose file was just put in place may not have its block yet.
  EXPECT_GE(frameFiles, frames.size());
  EXPECT_LE(frameFiles, frames.size() + 1);
  if (support::scratchTakesUnnamedFiles()) {
    EXPECT_FALSE(temporary) << "a temporary file was left";
  }
}

// A signal the run was started with ignored (nohup) stays ignored.
TEST(Signals, IgnoredFromTheStartStaysIgnored) {
  if (programIsWindows()) GTEST_SKIP() << "signals are a POSIX host's";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=300", "COMMAND=R"})},
                {"ANIM.000", std::string(200000, 'x') + "\r\n"}};
  inv.ignoredSignals = {SIGHUP};
  inv.signal = SIGHUP;
  inv.signalWhenExists = "ANIM.002";
  Outcome o = run(inv);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_TRUE(o.console.ends_with(kRunComplete));
  EXPECT_EQ(o.files.size(), 2u + 300u + 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGINT ? std::string("Interrupt")
                                                       : std::string("Terminate");
                         });

}  // namespace
}  // namespace kvx::e2e
