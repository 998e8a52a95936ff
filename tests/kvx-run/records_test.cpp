// The records of rendered frames on the fake door (tests/support/fake_env.h):
// what the writer writes reads back as rendered, and the reader refuses a
// record that no run could have written, so that such a frame renders again.
#include <gtest/gtest.h>

#include "kvx-run/records.h"
#include "tests/support/fake_env.h"

namespace kvx::run {
namespace {

const std::string kFolder = "/farm/anim";
const std::string kHead =
    "frame 5\nframe-file 0123456789abcdef 12\ncommand 00000000000000ff\n";

TEST(Records, WrittenRecordReadsBackAsRendered) {
  fake::FakeDisk disk;
  fake::FakeEnv env(disk, "a", 10);
  disk.addFolder(kFolder);
  std::string error;
  ASSERT_TRUE(env.writeFile(kFolder + "/ANIM005.TGA", "abc", NewFile::replacing, error));
  disk.setModified(kFolder + "/ANIM005.TGA", 1700000000000000000);
  const std::string path = recordPath(kFolder, "ANIM.BAT", 5);
  const FrameDigest digest{0x0123456789abcdef, 12, 0xff};
  // The template the frame rewrites is an output, and so no dependency.
  const std::vector<Dependency> dependencies = {{"LIGHT.INC", 0xaa}, {"anim005.tga", 0xbb}};
  ASSERT_TRUE(recordRendered(env, path, 5, digest, dependencies, {"ANIM005.TGA"}, kFolder, error))
      << error;
  EXPECT_EQ(disk.bytesOf(path), kHead +
                                    "depends 00000000000000aa LIGHT.INC\n"
                                    "output 3 1700000000000000000 ANIM005.TGA\n");
  EXPECT_TRUE(alreadyRendered(env, path, digest, {{"LIGHT.INC", 0xaa}}, kFolder));
  EXPECT_EQ(recordedOutputs(env, path), std::vector<std::string>{"ANIM005.TGA"});
}

TEST(Records, ReaderRefusesWhatNoRunWrites) {
  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
  };
  const Case cases[] = {
      {"written", kHead + "depends 00000000000000aa LIGHT.INC\noutput 3 7 A.TGA\n", true},
      {"same output twice alike", kHead + "output 3 7 A.TGA\noutput 3 7 A.TGA\n", true},
      {"an output also a dependency", kHead + "depends 00000000000000aa a.tga\noutput 3 7 A.TGA\n",
       false},
      {"one output stamped twice", kHead + "output 3 7 A.TGA\noutput 4 7 A.TGA\n", false},
      {"no line end", kHead + "output 3 7 A.TGA", false},
      {"a digest not as written", kHead + "depends aa LIGHT.INC\n", false},
      {"frame 0", "frame 0\nframe-file 0123456789abcdef 12\ncommand 00000000000000ff\n", false},
  };
  for (const Case& c : cases) {
    fake::FakeDisk disk;
    fake::FakeEnv env(disk, "a", 10);
    disk.addFolder(kFolder);
    std::string error;
    ASSERT_TRUE(env.writeFile(kFolder + "/5", c.bytes, NewFile::replacing, error));
    Record record;
    EXPECT_EQ(readRecord(env, kFolder + "/5", record), c.reads) << c.name;
  }
}

}  // namespace
}  // namespace kvx::run
