// Control files and names as a POSIX user writes and types them: LF line
// ends from an ordinary editor, long folder names, "./" from tab completion.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// The example run of docs/reference.md, each line ended by `end`.
std::string firstAnimation(std::string_view end) {
  std::string text;
  for (std::string_view line : {"/ Three frames; the renderer reads the scene ANIM.SCN.",
                                "FRAMES=3", "COMMAND=RENDER ANIM.SCN", "!X 1 0", "!X 3 10"}) {
    text.append(line).append(end);
  }
  return text;
}

using support::readFile;
using support::writeFile;

const std::string kFirstBatch =
    crlf({"@echo off", "REM KVX Kavex animation file", "  copy ANIM.001 ANIM.VAR",
          "  RENDER ANIM.SCN", "  copy ANIM.002 ANIM.VAR", "  RENDER ANIM.SCN",
          "  copy ANIM.003 ANIM.VAR", "  RENDER ANIM.SCN"});

TEST(LineEnds, FirstAnimationWithLfLineEndsRunsAsWithCrLf) {
  for (std::string_view end : {"\n", "\r\n", "\r"}) {
    // The template keeps its own rule: a LF is an ordinary byte, copied,
    // and the frame file ends as the template does.
    const Files inputs = {{"anim.kvx", firstAnimation(end)},
                          {"anim.000", "sphere at x = !X, frame !FRAME\n"}};
    Outcome o = run({"anim"}, inputs);
    EXPECT_EQ(o.console, parsedRun(5, 1, 1) + "FRAME 001FRAME 002FRAME 003" + kRunComplete)
        << testing::PrintToString(std::string(end));
    EXPECT_EQ(o.exitStatus, 0);
    Files expected = inputs;
    expected["ANIM.001"] = "sphere at x = 0, frame 1\n";
    expected["ANIM.002"] = "sphere at x = 5, frame 2\n";
    expected["ANIM.003"] = "sphere at x = 10, frame 3\n";
    expected["ANIM.BAT"] = kFirstBatch;
    EXPECT_EQ(o.files, expected);
  }
}

TEST(LineEnds, LineNumbersCountEveryKindOfLineEndOnce) {
  // CR LF, LF, CR, LF CR (two line ends), then the faulty fifth line.
  const std::string control = "FRAMES=2\r\n/ note\n\rSTART=1\rFRAME=2\n";
  Outcome o = run({"anim"}, {{"ANIM.KVX", control}});
  EXPECT_EQ(o.console, banner() + "Parsing....." + heading(5) + "Unknown command \"FRAME\"\r\n");
}

TEST(LineEnds, TemplateLfStaysAnOrdinaryByte) {
  // Template lines end only at a CR: "A\nB" is one line, and the marker
  // after the LF is still replaced. A CR right after a LF stays in the
  // line, so the last line has no line end of its own and holds a LF: it
  // gets a LF.
  Outcome o = run({"anim"}, {{"ANIM.KVX", "FRAMES=1\n!X 1 7\n"}, {"ANIM.000", "A\n!X\rB\n\r"}});
  EXPECT_EQ(o.files["ANIM.001"], "A\n7\r\nB\n\r\n");
}

struct FolderCase {
  const char* name;
  std::vector<std::string> folders;
  std::string control;  // the control file's path
  std::vector<std::string> arguments;
  std::string stem;  // the derived names' path before the extension
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class TypedNames : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TypedNames, RunAsTheControlFilesOwnName) {
  const FolderCase& c = GetParam();
  Invocation inv;
  inv.arguments = c.arguments;
  inv.folders = c.folders;
  inv.inputs = {{c.control, "FRAMES=1\n!X 1 4\n"}, {c.stem + ".000", "x = !X\r\n"}};
  inv.workingFolder = "home";
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 1) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.files[c.stem + ".001"], "x = 4\r\n");
  EXPECT_TRUE(o.files.count(c.stem + ".BAT")) << c.stem;
  EXPECT_EQ(o.files.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNames,
    ::testing::Values(
        FolderCase{"long folder", {"home", "home/animations"}, "home/animations/spin.kvx",
                   {"animations/spin"}, "home/animations/SPIN"},
        // A blank or a refused character in a folder is refused (see
        // batch_names_test.cpp).
        FolderCase{"long folders, mixed case, back slashes",
                   {"home", "home/My_Renders", "home/My_Renders/Spinning_Tops"},
                   "home/My_Renders/Spinning_Tops/SPIN.KVX",
                   {"my_renders\\spinning_tops\\spin"},
                   "home/My_Renders/Spinning_Tops/SPIN"},
        FolderCase{"dot slash", {"home"}, "home/spin.kvx", {"./spin.kvx"}, "home/SPIN"},
        FolderCase{"dot slash without extension", {"home"}, "home/spin.kvx", {"./spin"},
                   "home/SPIN"},
        FolderCase{"repeated dot slash, back slash", {"home", "home/longfolder"},
                   "home/longfolder/spin.kvx", {".\\.//./longfolder/spin"},
                   "home/longfolder/SPIN"},
        // A point in a folder is no point of the file's own name: ".KVX" is
        // added and the other names lie beside the control file.
        FolderCase{"dotted folder", {"home", "home/proj.v2"}, "home/proj.v2/anim.kvx",
                   {"proj.v2/anim"}, "home/proj.v2/ANIM"},
        FolderCase{"dotted folder with extension", {"home", "home/proj.v2"},
                   "home/proj.v2/anim.ctl", {"proj.v2/anim.ctl"}, "home/proj.v2/ANIM"},
        FolderCase{"parent folder", {"home"}, "anim.kvx", {"..\\anim"}, "ANIM"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST(TypedNames, AbsoluteNameThroughLongFoldersRuns) {
  if (programIsWindows()) GTEST_SKIP() << "a POSIX host's absolute name";
  const std::string folder = support::makeScratchFolder("kvx-long-folder-");
  // A whole name past 129 characters is a bad file name by the name rules;
  // a deep build tree puts the scratch folder's own name past it.
  if ((folder + "/SPIN.KVX").size() > 129) {
    support::removeTree(folder);
    GTEST_SKIP() << "the scratch folder's absolute name is longer than a name may be";
  }
  writeFile(folder + "/spin.kvx", "FRAMES=1\n");
  writeFile(folder + "/spin.000", "x\r\n");
  Outcome o = run({folder + "/spin"}, {});
  EXPECT_EQ(o.console, parsedRun(1, 0, 0) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(readFile(folder + "/SPIN.001"), "x\r\n");
  EXPECT_EQ(readFile(folder + "/SPIN.BAT").substr(0, 10), "@echo off\r");
  support::removeTree(folder);
}

TEST(TypedNames, LongLastPartStillFollowsTheShortNameRule) {
  // Only folders keep long names: the file's own name is brought to 8.3,
  // and SPINNING_TOP.KVX has a second point after its ninth character.
  Invocation inv;
  inv.arguments = {"animations/spinning_top"};
  inv.folders = {"animations"};
  inv.inputs = {{"animations/spinning_top.kvx", "FRAMES=1\n"}};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, banner() + "ERROR: Unable to open ANIMATIONS/SPINNING_TOP.KVX\r\n");
}

TEST(TypedNames, FolderThatExistsOnlyInItsShortFormIsFoundByIt) {
  Invocation inv;
  inv.arguments = {"abcdefghij/spin"};
  inv.folders = {"ABCDEFGH.IJ"};
  inv.inputs = {{"ABCDEFGH.IJ/SPIN.KVX", "FRAMES=1\n"}, {"ABCDEFGH.IJ/SPIN.000", "x\r\n"}};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(1, 0, 0) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(o.files["ABCDEFGH.IJ/SPIN.001"], "x\r\n");
  EXPECT_TRUE(o.files.count("ABCDEFGH.IJ/SPIN.BAT"));
}

TEST(TypedNames, DotSlashAloneIsKeptAndRefused) {
  // The file's own name is empty and holds no ".": ".KVX" is added.
  Outcome o = run({"./"}, {});
  EXPECT_EQ(o.console, banner() + "ERROR: Unable to open ./.KVX\r\n");
}

TEST(TypedNames, FrameFilesGoIntoALongFolderNamedByACommand) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.folders = {"frame_files"};
  inv.inputs = {{"ANIM.KVX", "FRAMES=2\n.NNN=frame_files/f\n.BAT=frame_files/run\n"},
                {"ANIM.000", "!FRAME\r\n"}};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001FRAME 002" + kRunComplete);
  EXPECT_EQ(o.files["frame_files/F.001"], "1\r\n");
  EXPECT_EQ(o.files["frame_files/F.002"], "2\r\n");
  EXPECT_EQ(o.files["frame_files/RUN.BAT"],
            crlf({"@echo off", "REM KVX Kavex animation file", "  copy FRAME_FILES/F.001 ANIM.VAR",
                  "  ", "  copy FRAME_FILES/F.002 ANIM.VAR", "  "}));
}

}  // namespace
}  // namespace kvx::e2e
