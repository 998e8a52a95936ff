// --dry-run prints one shell line a frame: run by sh in order, the lines
// make the same files as the run itself, for frame files in the folder or
// in an archive, and for commands plain or full of shell syntax.
#include <gtest/gtest.h>

#include "kvx-run/dry_run.h"
#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

TEST(DryRunLine, PlainCommandsStandAsTheyAreOthersGoToShWhole) {
  DryRunFrame frame;
  frame.frame = 7;
  frame.folder = "/work/my orbit";
  frame.putInPlace = "cp -- ORBIT.007 ORBIT.VAR";
  frame.frameFile = "ORBIT.007";
  frame.variable = "ORBIT.VAR";
  const std::string start =
      "cd '/work/my orbit' && cp -- ORBIT.007 ORBIT.VAR && "
      "KVX_FRAME=7 KVX_EXT=007 KVX_FILE=ORBIT.007 KVX_VAR=ORBIT.VAR ";
  struct Case {
    const char* command;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {"/usr/bin/povray +Iorbit.pov +Oorbit007.png +W160 -D Antialias=on",
            start + "/usr/bin/povray +Iorbit.pov +Oorbit007.png +W160 -D Antialias=on\n"},
           {"render a.pov && touch done", start + "sh -c 'render a.pov && touch done'\n"},
           {"render 'it''s' > log; echo $HOME *",
            start + "sh -c 'render '\\''it'\\'''\\''s'\\'' > log; echo $HOME *'\n"},
           {"  ", "cd '/work/my orbit' && cp -- ORBIT.007 ORBIT.VAR\n"},
           {"", "cd '/work/my orbit' && cp -- ORBIT.007 ORBIT.VAR\n"},
       }) {
    frame.command = c.command;
    EXPECT_EQ(dryRunLine(frame), c.line) << c.command;
  }
  EXPECT_TRUE(plainCommand("render +W160 out%03d.png a=b"));
  for (const char* shell : {"a|b", "a;b", "a&", "~/render", "r $X", "r `x`", "r *.pov", "r \"x\"",
                            "r (x)", "r\tx", "r #x", "r \\x", "   "}) {
    EXPECT_FALSE(plainCommand(shell)) << shell;
  }
}

// The files the real run makes in one folder, and those that the dry-run
// lines make, run by sh, in a second folder with the same inputs.
struct Rendered {
  std::vector<std::string> names;
  std::vector<std::string> bytes;
};

Rendered outputs(const Scene& scene) {
  Rendered rendered;
  for (const std::string& name : scene.entries()) {
    if (name.rfind("OUT", 0) == 0 || name.rfind("out", 0) == 0) {
      rendered.names.push_back(name);
      rendered.bytes.push_back(scene.read(name));
    }
  }
  return rendered;
}

struct SameCase {
  const char* name;
  const char* command;  // COMMAND= of the control file
  std::vector<std::string> options;
  bool archive;
};
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class DryRunLines : public testing::TestWithParam<SameCase> {};

TEST_P(DryRunLines, RunByShMakeWhatTheRunMakes) {
  const SameCase& c = GetParam();
  Scene run("run");
  Scene dry("dry");
  for (const Scene* scene : {&run, &dry}) {
    // A renderer that writes its frame's values and names.
    scene->program("render",
                   "{ cat \"$2\"; echo \"$KVX_FRAME $KVX_EXT $KVX_FILE $KVX_VAR\"; } > \"$1\"");
    scene->write("scene.pov", "sphere\n");
    std::vector<std::string> control = {"FRAMES=4", "SKIP=2", "COMMAND_VAR=ON",
                                        std::string("COMMAND=") + c.command, "!X 1 0", "!X 4 3"};
    if (c.archive) control.push_back("ZIP=ON");
    scene->makeAnimation(control, "frame !FRAME x=!X\r\n", c.archive);
  }
  std::vector<std::string> arguments = c.options;
  arguments.push_back("ANIM.BAT");
  const Ran ran = run.kvxRun(arguments);
  ASSERT_EQ(ran.status, 0) << ran.err;
  arguments.insert(arguments.begin(), "--dry-run");
  const Ran lines = dry.kvxRun(arguments);
  ASSERT_EQ(lines.status, 0) << lines.err;
  EXPECT_TRUE(outputs(dry).names.empty()) << "a dry run runs nothing";
  dry.write("lines.sh", lines.out);
  const Ran sh = dry.shell("sh -e lines.sh");
  ASSERT_EQ(sh.status, 0) << lines.out << sh.err;
  const Rendered want = outputs(run);
  ASSERT_EQ(want.names.size(), 2u) << lines.out;
  const Rendered got = outputs(dry);
  EXPECT_EQ(got.names, want.names) << lines.out;
  EXPECT_EQ(got.bytes, want.bytes) << lines.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DryRunLines,
    testing::Values(
        SameCase{"PlainCommand", "render out!ext.txt ANIM.VAR", {}, false},
        SameCase{"FromTheArchive", "render out!ext.txt ANIM.VAR", {}, true},
        SameCase{"ShellSyntax", "render out!ext.txt ANIM.VAR && cat scene.pov >> out!ext.txt",
                 {}, false},
        SameCase{"CommandOption", "render x ANIM.VAR",
                 {"--command", "render 'OUT {ext}.txt' {var} | cat; test -s 'OUT {ext}.txt'"},
                 false}),
    [](const testing::TestParamInfo<SameCase>& info) { return std::string(info.param.name); });

// With --resume a frame already rendered is a comment, and the others
// still have their lines.
TEST(DryRunResume, RenderedFramesAreComments) {
  Scene scene;
  scene.program("render", "cp ANIM.VAR \"$1\"");
  scene.makeAnimation({"FRAMES=2", "COMMAND_VAR=ON", "COMMAND=render out!ext.txt"}, "f !FRAME\r\n");
  ASSERT_EQ(scene.kvxRun({"--frame", "1", "ANIM.BAT"}).status, 0);
  const Ran dry = scene.kvxRun({"--dry-run", "--resume", "ANIM.BAT"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  const std::vector<std::string> lines = linesOf(dry.out);
  ASSERT_EQ(lines.size(), 3u) << dry.out;
  EXPECT_EQ(lines[0], "# frame 1: already rendered");
  EXPECT_EQ(lines[1], "# frame 2: the command as typed in the control file");
  EXPECT_EQ(lines[2].rfind("cd ", 0), 0u) << lines[2];
}

}  // namespace
}  // namespace kvx::run::test
