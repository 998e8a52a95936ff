// ZIP=ON through a folder spelt in lower case on the host, end to end: kvx
// moves the frame files into the archive through the project's pkzip (the
// real zip), and kvx-run, reading the batch file's DOS names, finds the
// archive and its members ignoring case and renders every frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

TEST(ZipThroughAFolder, KvxArchivesAndKvxRunRendersEveryFrame) {
  if (!installed("zip") || !installed("unzip")) GTEST_SKIP() << "zip and unzip are not installed";
  Scene scene;
  fs::create_directory(scene.folder() / "sub");
  scene.write("sub/anim.kvx",
              "FRAMES=3\r\nZIP=ON\r\nCOMMAND_VAR=ON\r\nCOMMAND=copy OUT!EXT.TXT\r\n"
              "!X 1 0\r\n!X 3 10\r\n");
  scene.write("sub/anim.000", "x=!X\r\n");
  // The stand-in renderer reads the variable file by the batch file's name.
  scene.program("copy", "cp SUB/ANIM.VAR \"$1\"");

  const Ran made = scene.shell("PATH='" KVX_CONTRIB_DIR "':$PATH '" KVX_BINARY "' sub/anim");
  ASSERT_NE(made.out.find("KVX run complete."), std::string::npos) << made.out;
  EXPECT_EQ(made.status, 0);
  // Every frame file went into the archive; the batch file keeps its DOS
  // names.
  EXPECT_TRUE(scene.has("sub/ANIM.ZIP"));
  EXPECT_FALSE(scene.has("sub/ANIM.001"));
  EXPECT_NE(scene.read("sub/ANIM.BAT").find("\r\n  pkunzip -o SUB/ANIM SUB/ANIM.002\r\n"),
            std::string::npos)
      << scene.read("sub/ANIM.BAT");

  const Ran ran = scene.kvxRun({"sub/ANIM.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scene.read("OUT001.TXT"), "x=0\r\n");
  EXPECT_EQ(scene.read("OUT002.TXT"), "x=5\r\n");
  EXPECT_EQ(scene.read("OUT003.TXT"), "x=10\r\n");
}

}  // namespace
}  // namespace kvx::run::test
