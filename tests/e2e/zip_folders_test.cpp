// ZIP=ON through folders on a host whose names are case-sensitive: the
// archiver is given the frame file and the archive by their paths as they
// exist on the host (the folders as the host spells them, "/" between
// them), while the batch file keeps its DOS names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

using support::readFile;
using support::writeFile;

// Each call appends its arguments, each in angle brackets, to PKZIP.LOG in
// the folder where the run started.
const char kLoggingPkzip[] =
    "#!/bin/sh\nfor a do printf '<%s>' \"$a\"; done >> \"$KVX_LOG\"\nprintf '\\n' >> \"$KVX_LOG\"\n";

struct FolderCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> folders;  // as the host spells them
  std::string control;               // the control file's path on the host
  std::string names;                 // a file-name command, or empty
  std::string frameFile;             // the DOS name, as the batch file writes it
  std::string frameOnHost;           // where the frame file is, and as the archiver gets it
  std::string base;                  // the DOS base name
  std::string baseOnHost;            // the archive as the archiver gets it
  std::string variableFile;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ZipThroughFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ZipThroughFolders, ArchiverGetsTheHostsPathsAndTheBatchFileTheDosNames) {
  if (programIsWindows()) GTEST_SKIP() << "a case-sensitive host's names";
  const FolderCase& c = GetParam();
  Invocation inv;
  inv.arguments = c.arguments;
  inv.folders = c.folders;
  inv.folders.push_back("BIN");
  inv.programs = {{"BIN/pkzip", kLoggingPkzip}};
  inv.pathFolder = "BIN";
  inv.environment = {"KVX_LOG=PKZIP.LOG"};
  std::string control = "FRAMES=1\r\nZIP=ON\r\n";
  if (!c.names.empty()) control += c.names + "\r\n";
  const std::string stem = c.control.substr(0, c.control.rfind('.'));
  inv.inputs = {{c.control, control}, {stem + ".000", "x\r\n"}};
  Outcome o = run(inv);

  EXPECT_EQ(o.console, parsedRun(c.names.empty() ? 2 : 3, 0, 0) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  Files expected = inv.inputs;
  expected["BIN/pkzip"] = kLoggingPkzip;
  expected[c.frameOnHost] = "x\r\n";  // the stand-in leaves it in place
  expected[stem + ".BAT"] =
      kHeader + crlf({"  del " + c.variableFile, "  pkunzip -o " + c.base + " " + c.frameFile,
                      "  ren " + c.frameFile + " " + c.variableFile, "  "});
  expected["PKZIP.LOG"] = "<-m><" + c.baseOnHost + "><" + c.frameOnHost + ">\n";
  EXPECT_EQ(o.files, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZipThroughFolders,
    ::testing::Values(
        FolderCase{"ControlFileInAFolder", {"sub/anim"}, {"sub"}, "sub/ANIM.KVX", "",
                   "SUB/ANIM.001", "sub/ANIM.001", "SUB/ANIM", "sub/ANIM", "SUB/ANIM.VAR"},
        FolderCase{"FrameFilesInAFolder", {"anim"}, {"out"}, "ANIM.KVX", ".NNN=out/ANIM.",
                   "OUT/ANIM.001", "out/ANIM.001", "ANIM", "ANIM", "ANIM.VAR"},
        // "\" separates folders as "/" does; "." and ".." are taken as the
        // run takes them.
        FolderCase{"LongMixedCaseFoldersWithBackSlashesAndDots",
                   {"my_renders\\spin"},
                   {"My_Renders", "My_Renders/Frames"},
                   "My_Renders/SPIN.KVX",
                   ".NNN=.\\MY_RENDERS\\FRAMES\\..\\frames\\F.",
                   ".\\MY_RENDERS\\FRAMES\\..\\FRAMES\\F.001",
                   "My_Renders/Frames/F.001",
                   "MY_RENDERS\\SPIN",
                   "My_Renders/SPIN",
                   "MY_RENDERS\\SPIN.VAR"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// An absolute name: the archiver gets the absolute host path. (The frame
// files go to the folder where the run starts, so that the command stays
// within its 124 characters.)
TEST(ZipThroughFolders, AbsoluteNameGivesTheArchiverTheHostsAbsolutePath) {
  if (programIsWindows()) GTEST_SKIP() << "a POSIX host's absolute name";
  const std::string folder = support::makeScratchFolder("kvx-zip-");
  // A whole name past 129 characters is a bad file name by the name rules;
  // a deep build tree puts the scratch folder's own name past it.
  if ((folder + "/ANIM/SPIN.KVX").size() > 129) {
    support::removeTree(folder);
    GTEST_SKIP() << "the scratch folder's absolute name is longer than a name may be";
  }
  std::filesystem::create_directory(folder + "/Anim");
  writeFile(folder + "/Anim/spin.kvx", "FRAMES=1\r\nZIP=ON\r\n.NNN=F.\r\n");
  writeFile(folder + "/Anim/spin.000", "x\r\n");
  Invocation inv;
  inv.arguments = {folder + "/anim/spin"};
  inv.folders = {"BIN"};
  inv.programs = {{"BIN/pkzip", kLoggingPkzip}};
  inv.pathFolder = "BIN";
  inv.environment = {"KVX_LOG=PKZIP.LOG"};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(o.files["PKZIP.LOG"], "<-m><" + folder + "/Anim/SPIN><F.001>\n");
  std::string dos = folder + "/ANIM/SPIN";
  for (char& ch : dos) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  EXPECT_EQ(readFile(folder + "/Anim/SPIN.BAT"),
            kHeader + crlf({"  del " + dos + ".VAR", "  pkunzip -o " + dos + " F.001",
                            "  ren F.001 " + dos + ".VAR", "  "}));
  support::removeTree(folder);
}

}  // namespace
}  // namespace kvx::e2e
