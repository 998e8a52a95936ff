// The archiver commands installed with kvx (libexec/kvx beside bin): a
// moved installation finds them when PATH has none, and an outside one on
// PATH still comes first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/harness.h"
#include "text/bundled_folder.h"

namespace kvx::e2e {
namespace {

// Each stand-in appends its name and its arguments to PKZIP.LOG in the
// folder it runs in.
std::string loggingArchiver(const std::string& who) {
  return "#!/bin/sh\nprintf '" + who +
         "' >> PKZIP.LOG\nfor a do printf ' <%s>' \"$a\"; done >> PKZIP.LOG\n" +
         "printf '\\n' >> PKZIP.LOG\n";
}

// An installation in a scratch folder of its own: bin/ with copies of the
// programs and the bundled folder with a logging pkzip and a RENDER.
class MovedInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = support::makeScratchFolder("kvx-installed-");
    const std::string bin = prefix_ + "/bin";
    const std::string bundled = bin + "/" + kBundledFromProgramFolder;
    std::filesystem::create_directories(bundled);
    for (const auto& [name, from] :
         {std::pair{"kvx", KVX_BINARY}, {"kvx-check", KVX_CHECK_BINARY}}) {
      std::filesystem::copy_file(from, bin + "/" + name);
    }
    support::writeFile(bundled + "/pkzip", loggingArchiver("bundled"));
    support::writeFile(bundled + "/render", "#!/bin/sh\n");
    ::chmod((bundled + "/pkzip").c_str(), 0755);
    ::chmod((bundled + "/render").c_str(), 0755);
  }
  void TearDown() override { support::removeTree(prefix_); }

  std::string prefix_;
};

// ZIP=ON with one frame, by the installed kvx; `outside` true puts a pkzip
// of its own first on PATH.
TEST_F(MovedInstallation, KvxFindsTheBundledArchiverAfterPath) {
  if (programIsWindows()) GTEST_SKIP() << "a POSIX installation";
  for (const bool outside : {false, true}) {
    Invocation inv;
    inv.program = prefix_ + "/bin/kvx";
    inv.withBundledFolder = true;  // the installation's own
    inv.arguments = {"anim"};
    inv.inputs = {{"ANIM.KVX", "FRAMES=1\r\nZIP=ON\r\n"}, {"ANIM.000", "F=!FRAME\r\n"}};
    if (outside) {
      inv.folders = {"BIN"};
      inv.programs = {{"BIN/pkzip", loggingArchiver("outside")}};
      inv.pathFolder = "BIN";
    }
    const Outcome o = run(inv);
    EXPECT_EQ(o.exitStatus, 0) << o.console;
    EXPECT_EQ(o.files.at("PKZIP.LOG"),
              std::string(outside ? "outside" : "bundled") + " <-m> <ANIM> <ANIM.001>\n");
  }
}

TEST_F(MovedInstallation, KvxCheckFindsABundledProgram) {
  if (programIsWindows()) GTEST_SKIP() << "a POSIX installation";
  Invocation inv;
  inv.program = prefix_ + "/bin/kvx-check";
  inv.withBundledFolder = true;  // the installation's own
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", "FRAMES=1\r\nCOMMAND=RENDER X\r\n"}, {"ANIM.000", "F\r\n"}};
  // Nothing found: nothing to say.
  const Outcome o = run(inv);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.console, "");
  // The same program, where nothing is bundled.
  inv.program = KVX_CHECK_BINARY;
  EXPECT_NE(run(inv).console.find("\"RENDER\" is not on PATH"), std::string::npos);
}

}  // namespace
}  // namespace kvx::e2e
