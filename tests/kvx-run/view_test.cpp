// The frame's view of the folder: the files a frame names, or that its
// record lists, are copies of its own that come back only once it
// succeeded; names in another case find the folder's file; writes by other
// processes are no frame's.
#include "kvx-run/view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

const std::string kTemplate = "f=!FRAME\r\nx=!X\r\n";

std::vector<std::string> animation(const std::string& command, int frames = 5) {
  return {"FRAMES=" + std::to_string(frames), "COMMAND_VAR=ON", "COMMAND=" + command, "!X 1 0",
          "!X " + std::to_string(frames) + " " + std::to_string(10 * (frames - 1))};
}

std::string frameFile(int n) {
  return "f=" + std::to_string(n) + "\r\nx=" + std::to_string(10 * (n - 1)) + "\r\n";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string outName(int frame) {
  char name[16];
  std::snprintf(name, sizeof name, "OUT%03d.TXT", frame);
  return name;
}

TEST(CommandNames, WordsThatMayNameFiles) {
  const struct {
    const char* command;
    std::vector<std::string> names;
  } cases[] = {
      {"povray +Iorbit.pov +Oorbit001.png",
       {"+Iorbit.pov", "orbit.pov", "+Oorbit001.png", "orbit001.png"}},
      {"echo partial > OUT001.TXT; exit 1", {"partial", "OUT001.TXT", "exit", "1"}},
      {"cat {var}>>./A.TXT 2>err.log|tee 'B C.TXT'",
       {"{var}", "A.TXT", "2", "err.log", "tee", "B C.TXT"}},
      {"render Output_File_Name=x.png x.png", {"Output_File_Name=x.png", "x.png"}},
      {"TRUE", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(commandNames(c.command), c.names) << c.command;
}

// A name is found as DOS finds it: its own spelling, else the upper-case
// entry, else the first entry the same ignoring case.
TEST(ViewNames, FindsAsDosFinds) {
  FolderNames names;
  for (const char* name : {"bounce.pov", "Scene.pov", "SCENE.POV", "scene.POV", "x"}) {
    names.add(name);
  }
  EXPECT_EQ(names.find("Bounce.pov"), "bounce.pov");
  EXPECT_EQ(names.find("scene.POV"), "scene.POV");
  EXPECT_EQ(names.find("Scene.Pov"), "SCENE.POV");
  EXPECT_EQ(names.find("y"), "");
  names.remove("SCENE.POV");
  EXPECT_EQ(names.find("sCENE.pov"), "Scene.pov");
  names.remove("Scene.pov");
  names.remove("scene.POV");
  EXPECT_EQ(names.find("scene.pov"), "");
}

// A copy is the file's bytes and permission bits under the command's
// spelling, its other names lead to it, and without a watch its digest
// tells whether the command changed it, a rewrite of the same size too.
TEST(ViewCopy, MadeWithItsAliasesAndToldChangedByItsDigest) {
  Scene scene;
  scene.write("scene.pov", "scene one\n");
  fs::permissions(scene.folder() / "scene.pov", fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path slot = scene.tmp() / "slot";
  fs::create_directories(slot);
  FrameCopy copy;
  copy.spelling = "Scene.pov";
  copy.entry = "scene.pov";
  copy.aliases = {"scene.pov", "SCENE.POV"};
  std::string error;
  ASSERT_TRUE(
      makeCopy((scene.folder() / "scene.pov").string(), slot.string() + "/", copy, true, error))
      << error;
  EXPECT_EQ(fs::status(slot / "Scene.pov").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(fs::is_symlink(slot / "SCENE.POV"));
  EXPECT_EQ(fs::read_symlink(slot / "scene.pov"), "Scene.pov");
  EXPECT_FALSE(digestChanged(slot.string() + "/", copy));
  fs::permissions(slot / "Scene.pov", fs::perms::owner_write, fs::perm_options::add);
  scene.write("../tmp/slot/SCENE.POV", "scene two\n");
  EXPECT_TRUE(digestChanged(slot.string() + "/", copy));
  EXPECT_EQ(scene.read("scene.pov"), "scene one\n");
  fs::permissions(scene.folder() / "scene.pov", fs::perms::owner_write, fs::perm_options::add);
  fs::remove_all(slot);
}

// A re-render that fails leaves the good file as it was, however many
// frames run at once; what the failed frame wrote is kept aside.
TEST(KvxRunView, FailingRerunLeavesTheGoodFile) {
  for (const char* jobs : {"1", "2"}) {
    Scene scene(jobs);
    scene.makeAnimation(animation("x"), kTemplate);
    scene.write("OUT001.TXT", "GOOD\n");
    const Ran ran =
        scene.kvxRun({"-j", jobs, "--command", "echo partial > OUT{ext}.TXT; exit 1", "ANIM.BAT"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(scene.read("OUT001.TXT"), "GOOD\n") << "-j " << jobs;
    EXPECT_EQ(scene.read(".kvx-run/logs/ANIM.BAT/frame-001/OUT001.TXT"), "partial\n");
  }
}

// An output its record lists is the frame's own copy too, though the
// command does not name it (the program makes the name itself). A folder
// file neither named nor recorded is written through to the folder.
TEST(KvxRunView, RecordedOutputIsACopyOfTheFramesOwn) {
  Scene scene;
  const std::string fail = (scene.bin() / "fail").string();
  scene.program("render", "if [ -e '" + fail +
                              "' ]; then echo partial > IMG$KVX_EXT.TXT; "
                              "exit 3; fi; cat ANIM.VAR > IMG$KVX_EXT.TXT");
  scene.makeAnimation(animation("render"), kTemplate);
  ASSERT_EQ(scene.kvxRun({"ANIM.BAT"}).status, 0);
  scene.write("../bin/fail", "");
  EXPECT_EQ(scene.kvxRun({"--frame", "2", "ANIM.BAT"}).status, 1);
  EXPECT_EQ(scene.read("IMG002.TXT"), frameFile(2));
  // The failed frame's record is gone: nothing tells that it writes there.
  EXPECT_EQ(scene.kvxRun({"--frames", "2-3", "--keep-going", "ANIM.BAT"}).status, 1);
  EXPECT_EQ(scene.read("IMG002.TXT"), "partial\n");
  EXPECT_EQ(scene.read("IMG003.TXT"), frameFile(3));
}

// A name with a folder part is the frame's own too: the folder is a real
// folder of the scratch folder, so what the frame makes or changes there
// comes back only once it succeeded, in whatever case the command spells
// the folder.
TEST(KvxRunView, NamesInASubfolder) {
  Scene scene;
  fs::create_directories(scene.folder() / "renders");
  scene.write("renders/OUT001.TXT", "GOOD\n");
  scene.write("renders/keep.txt", "kept\n");
  scene.makeAnimation(animation("x", 2), kTemplate);
  const Ran failed = scene.kvxRun(
      {"--keep-going", "--command", "echo partial > renders/OUT{ext}.TXT; exit 1", "ANIM.BAT"});
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_EQ(scene.read("renders/OUT001.TXT"), "GOOD\n");
  EXPECT_FALSE(scene.has("renders/OUT002.TXT")) << "a failed frame's new file came back";
  const Ran ran =
      scene.kvxRun({"--command", "cat RENDERS/KEEP.TXT {var} > Renders/OUT{ext}.TXT", "ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scene.read("renders/OUT001.TXT"), "kept\n" + frameFile(1));
  EXPECT_EQ(scene.read("renders/OUT002.TXT"), "kept\n" + frameFile(2));
  EXPECT_EQ(scene.read("renders/keep.txt"), "kept\n");
}

// Frames that each rewrite a file the folder has are a clash at any -j:
// the first one's file comes back, the second one's is kept aside.
TEST(KvxRunView, FramesRewritingOneFileClashAtAnyJobs) {
  for (const char* jobs : {"1", "3"}) {
    Scene scene(jobs);
    scene.makeAnimation(animation("x", 4), kTemplate);
    scene.write("SAME.TXT", "before\n");
    const Ran ran = scene.kvxRun({"-j", jobs, "--command", "cat {var} > SAME.TXT", "ANIM.BAT"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    const std::string first = scene.read("SAME.TXT");
    int winner = 0;
    for (int n = 1; n <= 4; ++n) winner = first == frameFile(n) ? n : winner;
    ASSERT_NE(winner, 0) << first;
    if (std::string(jobs) == "1") {
      EXPECT_EQ(winner, 1);
      EXPECT_TRUE(contains(ran.err, "kvx-run: frame 2: frames 1 and 2 both wrote SAME.TXT; "))
          << ran.err;
    } else {
      EXPECT_TRUE(contains(ran.err, "frames " + std::to_string(winner) + " and ")) << ran.err;
      EXPECT_TRUE(contains(ran.err, " both wrote SAME.TXT; ")) << ran.err;
    }
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(fs::exists(scene.folder() / ".kvx-run/done/ANIM.BAT" / std::to_string(n)),
                n == winner)
          << n;
    }
  }
  // So are two processes, one after the other, each rewriting the file.
  Scene scene("processes");
  scene.makeAnimation(animation("x", 4), kTemplate);
  scene.write("SAME.TXT", "before\n");
  const std::vector<std::string> command = {"--command", "cat {var} > SAME.TXT", "--frame"};
  std::vector<std::string> first = command;
  first.insert(first.end(), {"1", "ANIM.BAT"});
  ASSERT_EQ(scene.kvxRun(first).status, 0);
  std::vector<std::string> second = command;
  second.insert(second.end(), {"2", "ANIM.BAT"});
  const Ran ran = scene.kvxRun(second);
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_TRUE(contains(ran.err, "frames 1 and 2 both wrote SAME.TXT")) << ran.err;
  EXPECT_EQ(scene.read("SAME.TXT"), frameFile(1));
}

// A second run over the outputs of the first renders each frame over its
// own output, whatever -j: that is no clash.
TEST(KvxRunView, RerunOverItsOwnOutputs) {
  Scene scene;
  scene.makeAnimation(animation("x"), kTemplate);
  const std::vector<std::string> run = {"-j", "3", "--command", "cat {var} > OUT{ext}.TXT",
                                        "ANIM.BAT"};
  ASSERT_EQ(scene.kvxRun(run).status, 0);
  scene.write("OUT003.TXT", "old\n");
  const Ran again = scene.kvxRun(run);
  EXPECT_EQ(again.status, 0) << again.err;
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(scene.read(outName(n)), frameFile(n));
}

// The command's spelling of a folder file finds it, as DOS finds it: in
// the case it was typed in the control file and in a --command text.
TEST(KvxRunView, NamesInAnotherCaseFindTheFile) {
  Scene scene;
  scene.write("bounce.pov", "scene\n");
  scene.program("povray", "cat \"${1#+I}\" ANIM.VAR > \"OUT$KVX_EXT.TXT\"");
  scene.makeAnimation(animation("povray +IBounce.pov"), kTemplate);
  const Ran typed = scene.kvxRun({"--dry-run", "--frame", "1", "ANIM.BAT"});
  ASSERT_TRUE(contains(typed.out, "as typed in the control file; depends on bounce.pov")) << typed.out;
  EXPECT_TRUE(contains(typed.out, "\n#   the command names bounce.pov in another case: the run "
                                  "finds it, sh here does not\ncd ")) << typed.out;
  EXPECT_TRUE(contains(typed.out, "/povray +IBounce.pov\n")) << typed.out;
  const Ran ran = scene.kvxRun({"ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scene.read("OUT004.TXT"), "scene\n" + frameFile(4));
  const Ran given =
      scene.kvxRun({"--command", "cat BOUNCE.pov Bounce.POV {var} > OUT{ext}.TXT", "ANIM.BAT"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(scene.read("OUT002.TXT"), "scene\nscene\n" + frameFile(2));
  EXPECT_EQ(scene.read("bounce.pov"), "scene\n");
}

// Another process writing into the animation folder while frames run (a
// log there, an editor) fails no frame and is no frame's output, at any
// -j; kvx-run's own output sent there neither.
TEST(KvxRunView, OtherWritersInTheFolderAreNoFramesWrite) {
  for (const char* jobs : {"1", "3"}) {
    Scene scene(jobs);
    scene.program("render", "sleep 0.05; cat ANIM.VAR > \"$1\"");
    scene.makeAnimation(animation("render OUT!EXT.TXT", 8), kTemplate);
    const Ran ran = scene.shell("while :; do echo x >> b.log; sleep 0.01; done & w=$!; '" +
                                std::string(KVX_RUN_BINARY) + "' -j " + jobs +
                                " ANIM.BAT > a.log 2>&1; s=$?; kill $w; wait $w; echo $s");
    EXPECT_EQ(ran.out, "0\n") << scene.read("a.log");
    for (int n = 1; n <= 8; ++n) {
      EXPECT_EQ(scene.read(outName(n)), frameFile(n));
      const std::string record = scene.read(".kvx-run/done/ANIM.BAT/" + std::to_string(n));
      EXPECT_TRUE(contains(record, " " + outName(n) + "\n")) << record;
      EXPECT_FALSE(contains(record, ".log")) << record;
    }
  }
}

}  // namespace
}  // namespace kvx::run::test
