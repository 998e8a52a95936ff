// kvx-run on batch files that kvx wrote: the scratch folders and what moves
// back, frames at once, failures, resume, interruption and the options that
// pick frames.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/kvx-run/run_helper.h"
#include "text/version.h"

namespace kvx::run::test {
namespace {

const std::string kTemplate = "f=!FRAME\r\nx=!X\r\n";

std::vector<std::string> animation(const std::string& command,
                                   std::vector<std::string> extra = {}) {
  std::vector<std::string> lines = {"FRAMES=5", "COMMAND_VAR=ON", "COMMAND=" + command, "!X 1 0",
                                    "!X 5 40"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

// What frame n's file holds.
std::string frameFile(int n) {
  return "f=" + std::to_string(n) + "\r\nx=" + std::to_string(10 * (n - 1)) + "\r\n";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// No scratch folder is left, in the animation folder or in TMPDIR.
bool scratchIsEmpty(const Scene& scene) {
  const fs::path scratch = scene.folder() / ".kvx-run" / "scratch";
  return (!fs::exists(scratch) || fs::is_empty(scratch)) && fs::is_empty(scene.tmp());
}

// The upper-case command finds the lower-case program and the lower-case
// scene file; the output it writes moves back into the animation folder.
TEST(KvxRun, UpperCaseCommandFindsProgramAndFilesIgnoringCase) {
  Scene scene;
  scene.write("spin.pov", "scene\n");
  scene.makeAnimation(animation("render +Ispin.pov +Ospin!ext.png"), kTemplate);
  scene.program("render",
                "scene=${1#+I}; out=${2#+O}\n"
                "cat \"$scene\" ANIM.VAR > \"$out\"");
  fs::remove(scene.folder() / "ANIM.KVX");  // the batch file alone, as the command's case
  const Ran ran = scene.kvxRun({"ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(contains(scene.read("ANIM.BAT"), "\r\n  RENDER +ISPIN.POV +OSPIN001.PNG\r\n"))
      << scene.read("ANIM.BAT");
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(scene.read("SPIN00" + std::to_string(n) + ".PNG"), "scene\n" + frameFile(n));
  }
  EXPECT_FALSE(scene.has("ANIM.VAR")) << "the variable file stays in the scratch folder";
  EXPECT_TRUE(scratchIsEmpty(scene));
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 3 rendered in ")) << ran.err;
  EXPECT_TRUE(contains(ran.err, "kvx-run: 5 of 5 frames rendered in ")) << ran.err;
}

// With the control file beside the batch file (or named by --control), a
// frame's command runs in the case it was typed, markers filled in from
// the batch file; a command edited in the batch file runs as it stands.
TEST(KvxRun, CommandRunsInTheCaseItWasTyped) {
  Scene scene;
  scene.write("spin.pov", "scene\n");
  scene.makeAnimation(animation("render +Ispin.pov +Ospin!ext.png"), kTemplate);
  scene.program("render", "cat \"${1#+I}\" ANIM.VAR > \"${2#+O}\"");
  std::string bat = scene.read("ANIM.BAT");
  bat.replace(bat.find("+OSPIN004.PNG"), 13, "+OEDITED.PNG");
  scene.write("ANIM.BAT", bat);
  const Ran dry = scene.kvxRun({"--dry-run", "--frames", "3-4", "ANIM.BAT"});
  EXPECT_TRUE(contains(dry.out, "# frame 3: the command as typed in the control file;"))
      << dry.out;
  EXPECT_TRUE(contains(dry.out, "/render +Ispin.pov +Ospin003.png\n")) << dry.out;
  EXPECT_TRUE(contains(dry.out, "# frame 4: the command as the batch file has it;")) << dry.out;
  EXPECT_TRUE(contains(dry.out, "/render +ISPIN.POV +OEDITED.PNG\n")) << dry.out;
  ASSERT_EQ(scene.kvxRun({"ANIM.BAT"}).status, 0);
  EXPECT_EQ(scene.read("spin003.png"), "scene\n" + frameFile(3));
  EXPECT_EQ(scene.read("EDITED.PNG"), "scene\n" + frameFile(4));
  fs::rename(scene.folder() / "ANIM.KVX", scene.folder() / "typed.kvx");
  const Ran batchCase = scene.kvxRun({"--dry-run", "--frame", "1", "ANIM.BAT"});
  EXPECT_TRUE(contains(batchCase.out, "the command as the batch file has it;")) << batchCase.out;
  EXPECT_TRUE(contains(batchCase.out, "\n#   the command names spin.pov in another case"))
      << batchCase.out;
  EXPECT_TRUE(contains(
      scene.kvxRun({"--dry-run", "--control", "typed.kvx", "--frame", "1", "ANIM.BAT"}).out,
      "as typed in the control file; depends on"));
  const Ran missing = scene.kvxRun({"--control", "none.kvx", "ANIM.BAT"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "kvx-run: cannot read the control file none.kvx\n");
}

// Four at once, each with its own variable file: every output shows its
// own frame even though every frame reads ANIM.VAR while others run.
TEST(KvxRun, FramesAtOnceNeverShareTheVariableFile) {
  Scene scene;
  scene.makeAnimation(animation("slow OUT!EXT.TXT", {"FRAMES=12", "!X 12 110"}), kTemplate);
  scene.program("slow", "cp ANIM.VAR \"$1\"; sleep 0.2; cat ANIM.VAR >> \"$1\"");
  const auto started = std::chrono::steady_clock::now();
  const Ran ran = scene.kvxRun({"-j", "4", "ANIM.BAT"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(ran.status, 0) << ran.err;
  for (int n = 1; n <= 12; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "OUT%03d.TXT", n);
    EXPECT_EQ(scene.read(name), frameFile(n) + frameFile(n)) << name;
  }
  EXPECT_LT(seconds, 12 * 0.2) << "the frames did not run at once";
  EXPECT_TRUE(scratchIsEmpty(scene));
}

// A scratch folder serves frame after frame: each one sees every entry of
// the folder again (the one before deleted a link), its own variable file,
// and none of the outputs that other frames moved back.
TEST(KvxRun, EveryFrameSeesTheFolderAfresh) {
  Scene scene;
  scene.write("data.txt", "data\n");
  scene.makeAnimation(animation("show LIST!EXT.TXT"), kTemplate);
  scene.program("show", "ls > \"$1\"; cat ANIM.VAR >> \"$1\"; rm DATA.TXT data.txt");
  const Ran ran = scene.kvxRun({"-j", "2", "ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  for (int n = 1; n <= 5; ++n) {
    const std::string list = scene.read("LIST00" + std::to_string(n) + ".TXT");
    EXPECT_TRUE(contains(list, "\nDATA.TXT\n") && contains(list, "\ndata.txt\n")) << list;
    EXPECT_TRUE(contains(list, "\nANIM.VAR\n")) << list;
    EXPECT_TRUE(contains(list, "\nanim.var\n")) << list;
    EXPECT_TRUE(contains(list, frameFile(n))) << list;
    for (int other = 1; other <= 5; ++other) {
      if (other != n) {
        EXPECT_FALSE(contains(list, "LIST00" + std::to_string(other))) << list;
      }
    }
  }
  EXPECT_EQ(scene.read("data.txt"), "data\n");
  EXPECT_TRUE(scratchIsEmpty(scene));
}

// A folder on the variable file's way is a real folder of the scratch
// folder too: frames at once never write into the animation folder's one.
TEST(KvxRun, VariableFileInASubfolder) {
  Scene scene;
  fs::create_directories(scene.folder() / "vars");
  scene.write("vars/keep.txt", "kept\n");
  scene.makeAnimation(animation("show OUT!EXT.TXT", {".VAR=VARS\\ANIM.VAR"}), kTemplate);
  scene.program("show", "cat VARS/keep.txt vars/ANIM.VAR > \"$1\"");
  const Ran ran = scene.kvxRun({"-j", "3", "ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scene.read("OUT004.TXT"), "kept\n" + frameFile(4));
  EXPECT_EQ(std::distance(fs::directory_iterator(scene.folder() / "vars"), {}), 1);
}

// A scratch folder that cannot be listed when the command ended (here the
// command removed the folder of the variable file) leaves what the frame
// made unknown: the frame fails, and nothing of it moves back.
TEST(KvxRun, UnlistableScratchFolderFailsTheFrame) {
  Scene scene;
  fs::create_directories(scene.folder() / "vars");
  scene.makeAnimation(animation("gone OUT!EXT.TXT", {".VAR=VARS\\ANIM.VAR"}), kTemplate);
  scene.program("gone", "cp vars/ANIM.VAR \"$1\"; rm -rf vars");
  const Ran ran = scene.kvxRun({"ANIM.BAT"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 1: cannot list ")) << ran.err;
  EXPECT_TRUE(contains(ran.err, "kvx-run: frames failed: 1\n")) << ran.err;
  EXPECT_FALSE(scene.has("OUT001.TXT")) << "a frame that failed moved its output back";
  EXPECT_FALSE(fs::exists(scene.folder() / ".kvx-run/done/ANIM.BAT/1"));
}

// What changes in the folder while the run goes on reaches the next frame:
// here each frame adds a file to the animation folder itself and removes
// the one the frame before added.
TEST(KvxRun, LaterFramesSeeTheFolderAsItIsNow) {
  Scene scene;
  scene.makeAnimation(animation("x"), kTemplate);
  const std::string folder = scene.folder().string();
  const Ran ran = scene.kvxRun(
      {"--command",
       "ls > LIST{ext}.TXT; rm -f '" + folder + "'/ADDED*; touch '" + folder + "/ADDED{frame}'",
       "ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_FALSE(contains(scene.read("LIST001.TXT"), "ADDED")) << scene.read("LIST001.TXT");
  for (int n = 2; n <= 5; ++n) {
    const std::string list = "\n" + scene.read("LIST00" + std::to_string(n) + ".TXT");
    EXPECT_TRUE(contains(list, "\nADDED" + std::to_string(n - 1) + "\n")) << list;
    EXPECT_FALSE(contains(list, "\nADDED" + std::to_string(n - 2) + "\n")) << list;
  }
  EXPECT_TRUE(scratchIsEmpty(scene));
}

// The scratch folders lie in --scratch-dir (else TMPDIR), never in the
// animation folder, and go when the run ends.
TEST(KvxRun, ScratchFoldersLieInTheScratchRoot) {
  Scene scene;
  scene.makeAnimation(animation("x"), kTemplate);
  const fs::path root = scene.tmp().parent_path() / "local";
  const Ran ran = scene.kvxRun({"--scratch-dir", root.string(), "--command",
                                "pwd -P > WHERE{ext}.TXT", "ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string where = scene.read("WHERE003.TXT");
  EXPECT_EQ(where.rfind(fs::canonical(root).string() + "/kvx-run-", 0), 0u) << where;
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_FALSE(fs::exists(scene.folder() / ".kvx-run/scratch"));
  const Ran fromTmp = scene.kvxRun({"--command", "pwd -P > WHERE{ext}.TXT", "ANIM.BAT"});
  ASSERT_EQ(fromTmp.status, 0) << fromTmp.err;
  EXPECT_EQ(scene.read("WHERE003.TXT").rfind(fs::canonical(scene.tmp()).string() + "/", 0), 0u);
}

// kvx-run's own output sent into the animation folder, as a user keeps a
// log of the run there, is no frame's write, with frames at once too.
TEST(KvxRun, ItsOwnOutputInTheFolderIsNoFramesWrite) {
  Scene scene;
  scene.makeAnimation(animation("x"), kTemplate);
  const Ran ran = scene.shell("'" + std::string(KVX_RUN_BINARY) +
                              "' -j 3 --joblog jobs.log --command 'sleep 0.2; cat {var} > "
                              "OUT{ext}.TXT' ANIM.BAT > render.log 2> errors.log");
  EXPECT_EQ(ran.status, 0) << scene.read("errors.log");
  EXPECT_FALSE(contains(scene.read("errors.log"), "was written while")) << scene.read("errors.log");
  for (int frame = 1; frame <= 5; ++frame) {
    EXPECT_EQ(scene.read("OUT00" + std::to_string(frame) + ".TXT"), frameFile(frame));
  }
  EXPECT_EQ(linesOf(scene.read("jobs.log")).size(), 6u);
}

// Two frames writing one name: the second fails, naming both; the first
// one's file stays, and the second one's is kept in its scratch folder.
TEST(KvxRun, TwoFramesWritingOneNameIsAnError) {
  Scene scene;
  scene.makeAnimation(animation("same"), kTemplate);
  scene.program("same", "cp ANIM.VAR RESULT.TXT");
  const Ran ran = scene.kvxRun({"ANIM.BAT"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 2: frames 1 and 2 both wrote RESULT.TXT; frame 2's "
                                "file is kept in "))
      << ran.err;
  EXPECT_EQ(scene.read("RESULT.TXT"), frameFile(1));
  const size_t kept = ran.err.find("kept in ") + 8;
  const std::string keptPath = ran.err.substr(kept, ran.err.find('\n', kept) - kept);
  std::ifstream keptFile(keptPath);
  std::string firstLine;
  std::getline(keptFile, firstLine);
  EXPECT_EQ(firstLine, "f=2\r");
  EXPECT_TRUE(contains(ran.err, "kvx-run: frames not started after the failure: 3-5"))
      << ran.err;
}

struct FailureCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> rendered;  // outputs present afterwards
  int status;
  const char* summary;
  bool batchMessages;  // "Batch job complete." printed
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<FailureCase> {};

// The render of frame 2 fails. By default no frame starts after it; with
// --keep-going the others render; either way the exit status is 1.
TEST_P(Failures, PolicyAndExitStatus) {
  const FailureCase& c = GetParam();
  Scene scene;
  scene.makeAnimation(animation("maybe OUT!EXT.TXT", {"JUMP_START=ON"}), kTemplate);
  scene.program("maybe", "if grep -q 'f=2' ANIM.VAR; then echo broken >&2; exit 3; fi\n"
                         "cp ANIM.VAR \"$1\"");
  std::vector<std::string> arguments = c.options;
  arguments.push_back("ANIM.BAT");
  const Ran ran = scene.kvxRun(arguments);
  EXPECT_EQ(ran.status, c.status) << ran.err;
  std::vector<std::string> outputs;
  for (const std::string& name : scene.entries()) {
    if (name.rfind("OUT", 0) == 0) outputs.push_back(name);
  }
  EXPECT_EQ(outputs, c.rendered);
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 2: the command failed (exit status 3)")) << ran.err;
  EXPECT_TRUE(contains(ran.err, c.summary)) << ran.err;
  EXPECT_EQ(contains(ran.out, "Batch job complete."), c.batchMessages) << ran.out;
}

INSTANTIATE_TEST_SUITE_P(
    KvxRun, Failures,
    ::testing::Values(
        FailureCase{"StopsAfterAFailure", {}, {"OUT001.TXT"}, 1,
                    "kvx-run: frames not started after the failure: 3-5", false},
        FailureCase{"KeepsGoing", {"--keep-going"},
                    {"OUT001.TXT", "OUT003.TXT", "OUT004.TXT", "OUT005.TXT"}, 1,
                    "kvx-run: frames failed: 2", false},
        FailureCase{"KeepsGoingAtOnce", {"-k", "-j", "3", "--log-dir", "logs"},
                    {"OUT001.TXT", "OUT003.TXT", "OUT004.TXT", "OUT005.TXT"}, 1,
                    "; see logs/frame-002.log", false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A frame file that cannot be put in place fails its frame before its
// command runs: missing from the folder, or from the archive.
TEST(KvxRun, FrameFileThatCannotBePutInPlaceFailsTheFrame) {
  struct Case {
    bool zip;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {false, "kvx-run: frame 3: cannot open the frame file ANIM.003: File not found"},
           {true, "kvx-run: frame 3: ANIM.003 is not in the archive "},
       }) {
    if (c.zip && (!installed("zip") || !installed("unzip"))) continue;
    Scene scene(c.zip ? "-zip" : "-copy");
    std::vector<std::string> extra;
    if (c.zip) extra.push_back("ZIP=ON");
    scene.makeAnimation(animation("copy OUT!EXT.TXT", extra), kTemplate, c.zip);
    scene.program("copy", "cp ANIM.VAR \"$1\"");
    if (c.zip) {
      ASSERT_EQ(scene.shell("zip -q -d ANIM.ZIP ANIM.003").status, 0);
    } else {
      fs::remove(scene.folder() / "ANIM.003");
    }
    const Ran ran = scene.kvxRun({"--keep-going", "ANIM.BAT"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(contains(ran.err, c.message)) << ran.err;
    EXPECT_TRUE(contains(ran.err, "kvx-run: frames failed: 3\n")) << ran.err;
    EXPECT_EQ(scene.read("OUT004.TXT"), frameFile(4));
    EXPECT_FALSE(scene.has("OUT003.TXT"));
  }
}

// Every rendered frame is recorded; --resume renders only the frames whose
// frame file changed or that have no record.
TEST(KvxRun, ResumeSkipsFramesRenderedFromTheSameBytes) {
  Scene scene;
  scene.makeAnimation(animation("count OUT!EXT.TXT"), kTemplate);
  const std::string log = (scene.bin() / "renders.log").string();
  scene.program("count", "cp ANIM.VAR \"$1\"; echo \"$1\" >> " + log);
  ASSERT_EQ(scene.kvxRun({"-j", "2", "ANIM.BAT"}).status, 0);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_TRUE(fs::exists(scene.folder() / ".kvx-run/done/ANIM.BAT" / std::to_string(n)));
  }
  fs::remove(log);

  scene.write("ANIM.003", "changed\r\n");
  fs::remove(scene.folder() / ".kvx-run/done/ANIM.BAT/5");
  const Ran resumed = scene.kvxRun({"--resume", "anim.bat"});
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(scene.read(log), "OUT003.TXT\nOUT005.TXT\n");
  EXPECT_EQ(scene.read("OUT003.TXT"), "changed\r\n");
  EXPECT_TRUE(contains(resumed.err, "kvx-run: frame 1 already rendered, skipped (1/5)"))
      << resumed.err;
  EXPECT_TRUE(contains(resumed.err, "kvx-run: 2 of 5 frames rendered, 3 already rendered"))
      << resumed.err;
  EXPECT_EQ(scene.kvxRun({"--resume", "--list", "ANIM.BAT"}).out, "");

  // Without --resume every frame renders again.
  fs::remove(log);
  ASSERT_EQ(scene.kvxRun({"ANIM.BAT"}).status, 0);
  EXPECT_EQ(linesOf(scene.read(log)).size(), 5u);
}

// Ctrl-C: the running commands get the signal, their scratch folders go,
// nothing of theirs moves back, no new frame starts; status 130.
TEST(KvxRun, InterruptStopsCleanly) {
  Scene scene;
  scene.makeAnimation(animation("hang OUT!EXT.TXT"), kTemplate);
  const std::string started = (scene.bin() / "started").string();
  const std::string stopped = (scene.bin() / "stopped").string();
  scene.program("hang",
                "echo partial > \"$1\"\n"
                "echo $$ >> " + started + "\n"
                "trap 'echo $$ >> " + stopped + "; exit 1' INT\n"
                "sleep 30 & wait");
  const pid_t runner = scene.startKvxRun({"-j", "2", "ANIM.BAT"});
  for (int i = 0; i < 1250 && linesOf(scene.read(started)).size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(linesOf(scene.read(started)).size(), 2u);
  ::kill(runner, SIGINT);
  const Ran ran = scene.finish(runner);
  EXPECT_EQ(ran.status, 130) << ran.err;
  EXPECT_EQ(linesOf(scene.read(stopped)).size(), 2u) << "the commands did not get SIGINT";
  EXPECT_TRUE(contains(ran.err, "kvx-run: interrupted; frames not rendered: 1-5\n")) << ran.err;
  EXPECT_TRUE(scratchIsEmpty(scene));
  for (const std::string& name : scene.entries()) EXPECT_EQ(name.rfind("OUT", 0), std::string::npos);
  EXPECT_FALSE(fs::exists(scene.folder() / ".kvx-run/done/ANIM.BAT"));
}

// A command that ignores SIGINT keeps the run waiting; a second Ctrl-C
// kills it.
TEST(KvxRun, SecondInterruptKillsCommandsThatIgnoreTheFirst) {
  Scene scene;
  scene.makeAnimation(animation("stubborn"), kTemplate);
  const std::string started = (scene.bin() / "started").string();
  scene.program("stubborn", "trap '' INT\necho $$ > " + started + "\nsleep 30");
  const pid_t runner = scene.startKvxRun({"ANIM.BAT"});
  for (int i = 0; i < 1250 && scene.read(started).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(scene.read(started).empty());
  ::kill(runner, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(runner, &status, WNOHANG), 0) << "kvx-run did not wait for the command";
  ::kill(runner, SIGINT);
  const auto asked = std::chrono::steady_clock::now();
  const Ran ran = scene.finish(runner);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 10);
  EXPECT_EQ(ran.status, 130) << ran.err;
  EXPECT_TRUE(scratchIsEmpty(scene));
}

// On a terminal (here one made by script(1)) the progress is one line,
// redrawn in place, that ends in the summary.
TEST(KvxRun, ProgressBarOnATerminal) {
  if (!installed("script")) GTEST_SKIP() << "script is not installed";
  Scene scene;
  scene.makeAnimation(animation("copy OUT!EXT.TXT"), kTemplate);
  scene.program("copy", "cp ANIM.VAR \"$1\"");
  const Ran ran = scene.shell(std::string("TERM=xterm script -qec \"'") + KVX_RUN_BINARY +
                              "' -j 2 ANIM.BAT\" /dev/null");
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_TRUE(contains(ran.out, "\r[----------")) << ran.out;
  EXPECT_TRUE(contains(ran.out, "##########]  5/5 frames  0:00:0")) << ran.out;
  EXPECT_TRUE(contains(ran.out, "\r\033[Kkvx-run: 5 of 5 frames rendered in ")) << ran.out;
  EXPECT_FALSE(contains(ran.out, "kvx-run: frame 1 rendered")) << "no plain lines on a terminal";

  // A terminal that cannot move the cursor gets the plain lines.
  for (const char* term : {"TERM=dumb", "-u TERM"}) {
    const Ran plain = scene.shell(std::string("env ") + term + " script -qec \"'" +
                                  KVX_RUN_BINARY + "' -j 2 ANIM.BAT\" /dev/null");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_TRUE(contains(plain.out, "kvx-run: frame 5 rendered in ")) << plain.out;
    EXPECT_FALSE(contains(plain.out, "\033")) << term << ": " << plain.out;
  }
}

// Control bytes taken from the batch file (a frame file's name, a line it
// refuses) reach a terminal as the console shows them, never raw: an ESC
// would let the file retitle the terminal or clear it. Off a terminal the
// bytes stay as they are.
TEST(KvxRun, ControlBytesFromTheBatchFileShowOnATerminal) {
  if (!installed("script")) GTEST_SKIP() << "script is not installed";
  Scene scene;
  scene.makeAnimation(animation("copy OUT!EXT.TXT"), kTemplate);
  scene.program("copy", "cp ANIM.VAR \"$1\"");
  std::string bat = scene.read("ANIM.BAT");
  bat.replace(bat.find("copy ANIM.002"), 13, "copy AN\x1b]0;PWNED\x07\x1b[2JIM.002");
  scene.write("NAMED.BAT", bat);
  scene.write("LINE.BAT", "@echo off\r\nREM KVX Kavex animation file\r\n\x1b[2J\r\n");
  struct Case {
    std::string locale;
    std::string name;  // the frame file's name as shown
    std::string line;  // the refused line as shown
  };
  for (const Case& c :
       std::vector<Case>{{"C.UTF-8", "AN\u2190]0;PWNED\u2022\u2190[2JIM.002", "\u2190[2J"},
                         {"C", "AN?]0;PWNED??[2JIM.002", "?[2J"}}) {
    const std::string run = "env TERM=dumb LC_ALL=" + c.locale + " script -qec \"'" +
                            KVX_RUN_BINARY + "' -k ";
    const Ran named = scene.shell(run + "NAMED.BAT\" /dev/null");
    EXPECT_TRUE(contains(named.out, "cannot open the frame file " + c.name + ": Bad file name"))
        << named.out;
    const Ran line = scene.shell(run + "LINE.BAT\" /dev/null");
    EXPECT_TRUE(contains(line.out, "unexpected line \"" + c.line + "\"")) << line.out;
    for (const Ran* ran : {&named, &line}) {
      EXPECT_FALSE(contains(ran->out, "\x1b") || contains(ran->out, "\x07")) << ran->out;
    }
  }
  const Ran piped = scene.kvxRun({"-k", "NAMED.BAT"});
  EXPECT_TRUE(contains(piped.err, "AN\x1b]0;PWNED\x07\x1b[2JIM.002")) << piped.err;
}

// --list, --frame and --frames pick frames of the batch file's own plan
// for its arguments.
TEST(KvxRun, ListAndFramesPickFromThePlan) {
  Scene scene;
  scene.makeAnimation(animation("pick OUT!EXT.TXT", {"JUMP_START=ON", "SKIP=2"}), kTemplate);
  scene.program("pick", "cp ANIM.VAR \"$1\"");
  EXPECT_EQ(scene.kvxRun({"ANIM.BAT", "--list"}).out, "1\n3\n5\n");
  EXPECT_EQ(scene.kvxRun({"--list", "ANIM.BAT", "3"}).out, "3\n5\n");
  EXPECT_EQ(scene.kvxRun({"--list", "--frames", "2-4", "ANIM.BAT"}).out, "3\n");
  const Ran outside = scene.kvxRun({"--list", "ANIM.BAT", "9"});
  EXPECT_EQ(outside.status, 2);
  EXPECT_EQ(outside.out, "");
  EXPECT_EQ(outside.err, "kvx-run: ANIM.BAT has no frame 9 to start at\n");

  const Ran one = scene.kvxRun({"ANIM.BAT", "--frame", "3"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "") << "the batch file's messages belong to whole runs";
  EXPECT_EQ(scene.entries(), (std::vector<std::string>{"ANIM.000", "ANIM.001", "ANIM.003",
                                                       "ANIM.005", "ANIM.BAT", "ANIM.KVX",
                                                       "OUT003.TXT"}));
  const Ran skipped = scene.kvxRun({"ANIM.BAT", "--frame", "2"});
  EXPECT_EQ(skipped.status, 2);
  EXPECT_EQ(skipped.err, "kvx-run: frame 2 is not rendered by ANIM.BAT\n");

  ASSERT_EQ(scene.kvxRun({"ANIM.BAT", "--frames", "4-5"}).status, 0);
  EXPECT_TRUE(scene.has("OUT005.TXT"));
  EXPECT_FALSE(scene.has("OUT001.TXT"));
}

// --command replaces the batch file's command, with the frame's names.
TEST(KvxRun, CommandTextReplacesTheBatchCommand) {
  Scene scene;
  scene.makeAnimation(animation("NEVER"), kTemplate);
  const Ran ran =
      scene.kvxRun({"--command", "echo {frame} {ext} {file} {var} {other} > out{ext}.txt; "
                                 "cat {var} >> out{ext}.txt",
                    "ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scene.read("out004.txt"), "4 004 ANIM.004 ANIM.VAR {other}\n" + frameFile(4));
}

// What is no batch file of kvx's is refused with the line that shows it.
TEST(KvxRun, RefusesWhatKvxDidNotWrite) {
  Scene scene;
  scene.makeAnimation(animation("X"), kTemplate);
  std::string edited = scene.read("ANIM.BAT");
  edited.insert(edited.find("  copy ANIM.002"), "  format c:\r\n");
  scene.write("EDITED.BAT", edited);
  scene.write("OTHER.BAT", "echo hello\r\n");
  const Ran other = scene.kvxRun({"OTHER.BAT"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err, "OTHER.BAT:1: not a KVX batch file: line 1 must be \"@echo off\"\n");
  const Ran ran = scene.kvxRun({"EDITED.BAT"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "EDITED.BAT:5: not a KVX batch file: unexpected line \"format c:\"\n");
  EXPECT_FALSE(fs::exists(scene.folder() / ".kvx-run")) << "nothing ran";
}

// Hand-edited lines that put a frame in place from the archive with a
// wildcard, or with a word the archiver takes as an option, would join
// several members into one variable file and record the frame as done:
// they are refused before anything runs.
TEST(KvxRun, RefusesWildcardsAndOptionsInPlaceOfNames) {
  if (!installed("zip") || !installed("unzip")) GTEST_SKIP() << "zip and unzip are not installed";
  Scene scene;
  scene.makeAnimation(animation("copy OUT!EXT.TXT", {"ZIP=ON"}), kTemplate, true);
  scene.program("copy", "cp ANIM.VAR \"$1\"");
  const std::string bat = scene.read("ANIM.BAT");
  struct Case {
    std::string member;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{{"*001", "a wildcard in the name \"*001\""},
                                         {"[AO]*001", "a wildcard in the name \"[AO]*001\""},
                                         {"-d001", "an option in place of a name: \"-d001\""}}) {
    std::string edited = bat;
    const size_t at = edited.find("pkunzip -o ANIM ANIM.001\r\n  ren ANIM.001");
    ASSERT_NE(at, std::string::npos) << bat;
    edited.replace(at, 41, "pkunzip -o ANIM " + c.member + "\r\n  ren " + c.member);
    scene.write("EDITED.BAT", edited);
    const Ran ran = scene.kvxRun({"EDITED.BAT"});
    EXPECT_EQ(ran.status, 2) << c.member;
    EXPECT_EQ(ran.err, "EDITED.BAT:4: not a KVX batch file: " + c.why + "\n") << edited;
    EXPECT_FALSE(scene.has("OUT001.TXT"));
    EXPECT_FALSE(fs::exists(scene.folder() / ".kvx-run")) << "nothing ran";
  }
}

// FIFOs and devices in the place of an input: each is refused at once
// instead of hanging kvx-run in its open, deaf to signals. A FIFO named like
// a frame file fails that frame; a FIFO as a resume record is no record.
TEST(KvxRun, FifosAndDevicesInPlaceOfInputsNeverHang) {
  Scene scene;
  scene.makeAnimation(animation("copy OUT!EXT.TXT"), kTemplate);
  scene.program("copy", "cp ANIM.VAR \"$1\"");
  ASSERT_EQ(scene.kvxRun({"--frame", "3", "ANIM.BAT"}).status, 0);
  const fs::path record = scene.folder() / ".kvx-run/done/ANIM.BAT/3";
  fs::remove(record);
  ASSERT_EQ(::mkfifo(record.c_str(), 0644), 0);
  fs::remove(scene.folder() / "ANIM.002");
  ASSERT_EQ(::mkfifo((scene.folder() / "ANIM.002").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((scene.folder() / "FIFO.BAT").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", scene.folder() / "ZERO.BAT");

  const Ran ran = scene.kvxRun({"-k", "--resume", "ANIM.BAT"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 2: cannot read the frame file ANIM.002: not a "
                                "regular file\n"))
      << ran.err;
  EXPECT_TRUE(contains(ran.err, "kvx-run: frames failed: 2\n")) << ran.err;
  EXPECT_EQ(scene.read("OUT003.TXT"), frameFile(3)) << "the FIFO record was no record";
  EXPECT_TRUE(fs::is_regular_file(record));

  for (const char* name : {"FIFO.BAT", "ZERO.BAT", "/dev/zero"}) {
    const Ran refused = scene.kvxRun({name});
    EXPECT_EQ(refused.status, 2) << name;
    EXPECT_EQ(refused.err, std::string("kvx-run: cannot open ") + name + ": not a regular file\n");
  }
}

// -C runs in the folder where kvx wrote the batch file, which is found
// there without its .BAT as its usage line names it; a batch file named by
// a path runs from its folder as -C would, rendering as it lists.
TEST(KvxRun, FolderOptionAndBatchFileWithoutExtension) {
  Scene scene;
  scene.makeAnimation(animation("copy OUT!EXT.TXT"), kTemplate);
  scene.program("copy", "cp ANIM.VAR \"$1\"");
  const std::string byPath = "cd .. && '" + std::string(KVX_RUN_BINARY) + "' ";
  EXPECT_EQ(scene.shell(byPath + "--frames 2-3 --list anim/ANIM.BAT").out, "2\n3\n");
  const Ran elsewhere = scene.shell(byPath + "--frame 2 anim/ANIM.BAT");
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(scene.read("OUT002.TXT"), frameFile(2));
  const Ran absolute = scene.shell("cd / && '" + std::string(KVX_RUN_BINARY) + "' --frame 3 '" +
                                   (scene.folder() / "ANIM.BAT").string() + "'");
  EXPECT_EQ(absolute.status, 0) << absolute.err;
  EXPECT_EQ(scene.read("OUT003.TXT"), frameFile(3));
  const Ran ran = scene.shell("cd .. && '" + std::string(KVX_RUN_BINARY) + "' -C anim anim");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scene.read("OUT005.TXT"), frameFile(5));
  EXPECT_TRUE(fs::exists(scene.folder() / ".kvx-run/done/ANIM.BAT/5")) << "recorded under ANIM.BAT";
  const Ran missing = scene.kvxRun({"-C", "nowhere", "ANIM"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "kvx-run: cannot enter the folder nowhere\n");
}

TEST(KvxRun, VersionHelpAndUsageErrors) {
  Scene scene;
  const Ran version = scene.kvxRun({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, versionText("kvx-run"));
  const Ran help = scene.kvxRun({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kvx-run [OPTION]... BATCHFILE [START [STOP]]\n", 0), 0u);
  struct Bad {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string kHalt =
      "--halt needs never, or soon or now with ,fail=N ,success=N or ,done=N (N from 1 to 999, "
      "or 1% to 100%)";
  const std::string kTimeout =
      "--timeout needs a number of seconds above 0, or a share of the median frame time such "
      "as 200%";
  for (const Bad& bad : std::vector<Bad>{
           {{}, "no batch file given"},
           {{"-j", "1025", "A.BAT"}, "-j needs a number of jobs from 0 (one a core) to 1024"},
           {{"--jobs=x", "A.BAT"}, "-j needs a number of jobs from 0 (one a core) to 1024"},
           {{"--frames", "5-2", "A.BAT"},
            "--frames needs a list of frames from 1 to 999, such as 7, 1,5,9-12, 30- or -12"},
           {{"--frame", "", "A.BAT"},
            "--frame was given an empty value (is $SLURM_ARRAY_TASK_ID unset?); it needs a "
            "frame number from 1 to 999"},
           {{"-C", "", "A.BAT"}, "-C needs a folder"},
           {{"--halt", "later", "A.BAT"}, kHalt},
           {{"--halt", "now,fail=0", "A.BAT"}, kHalt},
           {{"--halt", "soon,fail=1000", "A.BAT"}, kHalt},
           {{"--halt", "now,fail=0%", "A.BAT"}, kHalt},
           {{"--halt", "soon,success=101%", "A.BAT"}, kHalt},
           {{"--halt", "soon,done=x", "A.BAT"}, kHalt},
           {{"--halt", "now,done=2.5%", "A.BAT"}, kHalt},
           {{"--halt", "never,fail=1", "A.BAT"}, kHalt},
           {{"--halt", "soon,fail", "A.BAT"}, kHalt},
           {{"--halt", "later,fail=1", "A.BAT"}, kHalt},
           {{"--halt", "soon,succeed=1", "A.BAT"}, kHalt},
           {{"--halt", "soon=1", "A.BAT"}, kHalt},
           {{"--retries", "-1", "A.BAT"}, "--retries needs a number from 0 to 100"},
           {{"--timeout", "0", "A.BAT"}, kTimeout},
           {{"--timeout", "0%", "A.BAT"}, kTimeout},
           {{"--timeout", "%", "A.BAT"}, kTimeout},
           {{"--timeout", "200%%", "A.BAT"}, kTimeout},
           {{"--claim-timeout", "soon", "A.BAT"},
            "--claim-timeout needs a number of seconds (0 for none)"},
           {{"--bogus", "A.BAT"}, "unknown option --bogus"},
           {{"A.BAT", "1", "2", "3"},
            "too many arguments: the batch file takes at most START and STOP"},
       }) {
    const Ran ran = scene.kvxRun(bad.arguments);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "kvx-run: " + bad.message +
                           "\nTry 'kvx-run --help' for more information.\n");
  }
  const Ran missing = scene.kvxRun({"NONE.BAT"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "kvx-run: cannot open NONE.BAT\n");
}

}  // namespace
}  // namespace kvx::run::test
