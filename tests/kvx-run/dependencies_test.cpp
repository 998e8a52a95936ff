// Which files a frame depends on, on the fake door: every word the shell
// would make of the command that names a file, by the spelling it uses,
// and each file's digest taken a block at a time.
#include <gtest/gtest.h>

#include "kvx-run/dependencies.h"
#include "kvx-run/digest.h"
#include "tests/support/fake_env.h"

namespace kvx::run {
namespace {

const std::string kFolder = "/farm/anim";

class DependenciesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.addFolder(kFolder + "/sub");
    disk.addFolder("/textures");
    for (const std::string name : {"scene.pov", "SCENE.POV", "sub/scene.pov", "in.txt", "a.txt",
                                   "b.txt", "my scene.pov", "OUT001.PNG", "ANIM.VAR"}) {
      put(kFolder + "/" + name, "bytes of " + name);
    }
    put("/textures/wood.inc", "wood");
  }
  void put(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(env.writeFile(path, bytes, NewFile::exclusive, error)) << error;
  }
  std::string namesOf(const std::string& command) {
    Dependencies dependencies(env);
    std::string error;
    EXPECT_TRUE(dependencies.begin(kFolder, {}, error)) << error;
    std::string names;
    for (const Dependency& d : dependencies.of(command, {"ANIM.VAR", "OUT001.PNG"})) {
      names += (names.empty() ? "" : ", ") + d.name;
    }
    return names;
  }
  fake::FakeDisk disk;
  fake::FakeEnv env{disk, "n1", 100};
};

TEST_F(DependenciesTest, WordsThatNameFiles) {
  struct Case {
    const char* command;
    const char* names;
  };
  for (const Case& c : std::vector<Case>{
           {"povray +Iscene.pov +OOUT001.PNG", "scene.pov"},
           {"povray +ISCENE.POV", "SCENE.POV"},
           {"povray +IScene.pov", "SCENE.POV"},
           {"render ./scene.pov", "scene.pov"},
           {"render sub/scene.pov", "sub/scene.pov"},
           {"render '/textures/wood.inc'", "/textures/wood.inc"},
           {"render \"my scene.pov\"", "my scene.pov"},
           {"render <in.txt >a.txt 2>b.txt", "in.txt"},
           {"render a.txt; cat b.txt | scene.pov", "a.txt, b.txt"},
           {"scene.pov ANIM.VAR nothing.txt", ""},
       }) {
    EXPECT_EQ(namesOf(c.command), c.names) << c.command;
  }
}

// Handed the task's one listing of the folder, the dependencies never
// list it again, and find the same files by the same spellings; without
// one they list it once, however many frames ask.
TEST_F(DependenciesTest, ListTheFolderOnceOrNotAtAll) {
  std::vector<FolderEntry> listed;
  std::string error;
  ASSERT_TRUE(env.listFolder(kFolder, listed, error)) << error;
  std::set<std::string> entries;
  for (const FolderEntry& e : listed) entries.insert(e.name);
  for (const bool handed : {true, false}) {
    env.calls.clear();
    Dependencies dependencies(env);
    ASSERT_TRUE(dependencies.begin(kFolder, {}, error)) << error;
    if (handed) dependencies.useEntries(entries);
    for (int frame = 0; frame < 3; ++frame) {
      std::string names;
      for (const Dependency& d : dependencies.of("povray +IScene.pov a.txt b.txt", {})) {
        names += (names.empty() ? "" : ", ") + d.name;
      }
      EXPECT_EQ(names, "SCENE.POV, a.txt, b.txt");
    }
    EXPECT_EQ(env.calls["list"], handed ? 0 : 1) << handed;
  }
}

// A file's digest is the same whether it is read whole or in pieces, and
// each file is read once for the run however many frames name it; the next
// task reads it again only once it changed, and never trusts a digest
// taken within a second of the file's last write.
TEST_F(DependenciesTest, DigestedInBlocksOnceAndKeptByStamp) {
  const std::string scene = kFolder + "/scene.pov";
  int reads = 0;
  env.before = [&](const std::string& call, const std::string& path) {
    reads += call == "read" && path == scene;
  };
  auto task = [&](const std::string& bytes) {
    Dependencies dependencies(env);
    std::string error;
    EXPECT_TRUE(dependencies.begin(kFolder, {}, error));
    for (int frame = 0; frame < 3; ++frame) {
      const std::vector<Dependency> found = dependencies.of("render scene.pov", {});
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].digest, digestOf(bytes));
    }
  };
  task("bytes of scene.pov");
  EXPECT_EQ(reads, 1);
  task("bytes of scene.pov");
  EXPECT_EQ(reads, 2) << "digested within a second of its last write: not trusted";
  disk.advanceSeconds(5);
  task("bytes of scene.pov");
  EXPECT_EQ(reads, 3);
  task("bytes of scene.pov");
  EXPECT_EQ(reads, 3) << "unchanged: its kept digest is used";
  // Rewritten with bytes of the same length: a new stamp, read again.
  disk.advanceSeconds(1);
  std::string error;
  ASSERT_TRUE(env.writeFile(scene, "BYTES OF SCENE.POV", NewFile::replacing, error));
  task("BYTES OF SCENE.POV");
  EXPECT_EQ(reads, 4);
}

}  // namespace
}  // namespace kvx::run
