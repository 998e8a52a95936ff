// The variable file against the run's inputs where links are involved:
// another path to the same file must be caught as well.
#include "output/variable_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/scratch_folder.h"
#include "text/console.h"
#include "text/fault.h"
#include "text/files.h"

namespace kvx {
namespace {

class VariableFileLinks : public ScratchFolderTest {
 protected:
  // Whether `.VAR=name` names an input of a run of ANIM.KVX with FRAMES=3.
  bool refused(const std::string& name) {
    Console console = Console::capturing();
    FileTable files(console);
    FaultStatus faults;
    OutputState out{files, console, faults, {}, {}};
    RunSettings settings = defaultSettings("ANIM.KVX");
    settings.frames = 3;
    settings.startFrame = 1;
    settings.stopFrame = 3;
    settings.variableFileName = name;
    return variableFileNamesAnInput(settings, out);
  }
};

TEST_F(VariableFileLinks, PlainNamesOfOtherFilesAreAccepted) {
  touch("ANIM.KVX");
  touch("ANIM.000");
  touch("OTHER.VAR");
  EXPECT_FALSE(refused("ANIM.VAR"));
  EXPECT_FALSE(refused("OTHER.VAR"));
  EXPECT_FALSE(refused("ANIM.004"));
  EXPECT_FALSE(refused("ANIM.ZIP"));  // no archive without ZIP=ON
}

TEST_F(VariableFileLinks, LinkToAnInputIsRefused) {
  touch("ANIM.KVX");
  touch("ANIM.000");
  std::filesystem::create_symlink("ANIM.KVX", dir_ / "TOCTL.VAR");
  std::filesystem::create_hard_link(dir_ / "ANIM.000", dir_ / "HARD.VAR");
  std::filesystem::create_symlink("ANIM.002", dir_ / "TOFRAME.VAR");  // to a file not made yet
  EXPECT_TRUE(refused("TOCTL.VAR"));
  EXPECT_TRUE(refused("HARD.VAR"));
  EXPECT_TRUE(refused("TOFRAME.VAR"));
}

TEST_F(VariableFileLinks, InputReachedThroughALinkedFolderIsRefused) {
  touch("ANIM.KVX");
  touch("ANIM.000");
  std::filesystem::create_directory_symlink(".", dir_ / "ALIAS");
  EXPECT_TRUE(refused("ALIAS\\ANIM.KVX"));
  EXPECT_TRUE(refused("ALIAS\\ANIM.000"));
  EXPECT_TRUE(refused("ALIAS\\ANIM.003"));  // a frame file not made yet
  EXPECT_FALSE(refused("ALIAS\\ANIM.VAR"));
}

// A variable file against frame files that exist: reached only by an entry
// that is that file.
TEST_F(VariableFileLinks, FrameFileThatIsTheVariableFileIsRefused) {
  namespace fs = std::filesystem;
  touch("ANIM.KVX");
  touch("ANIM.000");
  touch("SCENE.VAR");
  touch("ANIM.001");
  fs::create_symlink("MISSING", dir_ / "ANIM.003");  // a link to nothing
  EXPECT_FALSE(refused("SCENE.VAR"));
  fs::create_symlink("SCENE.VAR", dir_ / "ANIM.002");
  EXPECT_TRUE(refused("SCENE.VAR"));
  EXPECT_FALSE(refused("NEW.VAR"));  // no frame file can be a file not made yet
  fs::remove(dir_ / "ANIM.002");
  fs::create_hard_link(dir_ / "SCENE.VAR", dir_ / "ANIM.002");
  EXPECT_TRUE(refused("SCENE.VAR"));
  EXPECT_TRUE(refused("scene.var"));
}

}  // namespace
}  // namespace kvx
