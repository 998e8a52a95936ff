// Names that the batch interpreter would act on never reach the batch file.
//
// A folder used as the host spells it keeps the refused characters of the
// name rules, and a blank; "%", "&" and "^" are refused in every name the
// batch file writes (frame files, the variable file, the base name). Each
// is refused where such a name is refused already, with that place's
// message, and the batch file never holds the name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// Where the name is refused, and so what the run has written by then.
enum class Place {
  controlFile,   // banner, then the message: nothing written
  variableFile,  // after the parse: nothing written
  batchFile,     // after the parse: nothing written
  frameFile,     // at frame 1: the batch file holds its header
  sourceFile,    // at frame 1: the batch file holds its header
};

struct RefusedName {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> folders;  // as the host spells them
  std::vector<std::string> controlLines;
  std::string controlFile;  // its path on the host
  Place place;
  std::string refused;  // the name the message shows
};

void PrintTo(const RefusedName& c, std::ostream* os) { *os << c.name; }

class RefusedNames : public ::testing::TestWithParam<RefusedName> {};

TEST_P(RefusedNames, EndTheRunWithTheMessageOfTheirPlace) {
  const RefusedName& c = GetParam();
  Invocation inv;
  inv.arguments = c.arguments;
  inv.folders = c.folders;
  std::string control;
  for (const std::string& line : c.controlLines) control += line + "\r\n";
  inv.inputs = {{c.controlFile, control}, {"ANIM.000", "x\r\n"}};
  Outcome o = run(inv);

  const int lines = static_cast<int>(c.controlLines.size());
  std::string console;
  Files expected = inv.inputs;
  switch (c.place) {
    case Place::controlFile:
      console = banner() + message({"ERROR: Unable to open ", c.refused});
      break;
    case Place::variableFile:
      console = parsedRun(lines, 0, 0) + "\r\n" +
                message({"ERROR: Cannot use variable file ", c.refused});
      break;
    case Place::batchFile:
      console = parsedRun(lines, 0, 0) + "\r\n" +
                message({"ERROR: Cannot create batch file ", c.refused});
      break;
    case Place::frameFile:
      console = parsedRun(lines, 0, 0) + "FRAME 001\r\n" +
                message({"ERROR: Unable to create frame file ", c.refused});
      expected["ANIM.BAT"] = kHeader;
      break;
    case Place::sourceFile:
      console = parsedRun(lines, 0, 0) + "FRAME 001\r\n" +
                message({"ERROR: Unable to open source file ", c.refused});
      expected["ANIM.BAT"] = kHeader;
      break;
  }
  EXPECT_EQ(o.console, console);
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.files, expected);
}

const std::vector<std::string> kOneFrame = {"FRAMES=1"};

std::vector<std::string> oneFrameAnd(const std::string& line) { return {"FRAMES=1", line}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedNames,
    ::testing::Values(
        // The folder of the control file, typed as the argument: its base
        // name would put the line ECHO PWNED into the batch file.
        RefusedName{"LineFeedsInAFolder",
                    {"x\n  echo PWNED\nrem y/anim"},
                    {"x\n  echo PWNED\nrem y"},
                    kOneFrame,
                    "x\n  echo PWNED\nrem y/ANIM.KVX",
                    Place::controlFile,
                    "X\n  ECHO PWNED\nREM Y/ANIM.KVX"},
        RefusedName{"CarriageReturnInAFolder", {"c\rr/anim"}, {"c\rr"}, kOneFrame,
                    "c\rr/ANIM.KVX", Place::controlFile, "C\rR/ANIM.KVX"},
        RefusedName{"AmpersandAndBlankInAFolder", {"e&touch s8/anim"}, {"E&TOUCH S8"},
                    kOneFrame, "E&TOUCH S8/ANIM.KVX", Place::controlFile,
                    "E&TOUCH S8/ANIM.KVX"},
        RefusedName{"BlankInAFolder", {"my renders/anim"}, {"My Renders"}, kOneFrame,
                    "My Renders/ANIM.KVX", Place::controlFile, "MY RENDERS/ANIM.KVX"},
        RefusedName{"RefusedCharactersInAFolder", {"a+b;c/anim"}, {"a+b;c"}, kOneFrame,
                    "a+b;c/ANIM.KVX", Place::controlFile, "A+B;C/ANIM.KVX"},
        // "%" is the host's own in a folder: only the base name refuses it.
        RefusedName{"PercentInTheBaseName", {"p%path%/anim"}, {"P%PATH%"}, kOneFrame,
                    "P%PATH%/ANIM.KVX", Place::controlFile, "P%PATH%/ANIM.KVX"},
        RefusedName{"CaretInTheBaseName", {"a^b"}, {}, kOneFrame, "A^B.KVX",
                    Place::controlFile, "A^B.KVX"},
        // A blank splits the batch file's copy line, in the base name too.
        RefusedName{"BlankInTheBaseName", {"two", "pwn"}, {}, kOneFrame, "TWO PWN.KVX",
                    Place::controlFile, "TWO PWN.KVX"},
        // The part after the base name is no part of it.
        RefusedName{"FrameFileThroughAFolderWithAPipe", {"anim"}, {"F|G"},
                    oneFrameAnd(".NNN=F|G/ANIM."), "ANIM.KVX", Place::frameFile,
                    "F|G/ANIM.001"},
        RefusedName{"FrameFileThroughAFolderWithAGreaterThan", {"anim"}, {"H>I"},
                    oneFrameAnd(".NNN=H>I/ANIM."), "ANIM.KVX", Place::frameFile,
                    "H>I/ANIM.001"},
        RefusedName{"FrameFileWithAnAmpersand", {"anim"}, {}, oneFrameAnd(".NNN=A&PWN&"),
                    "ANIM.KVX", Place::frameFile, "A&PWN&.001"},
        RefusedName{"FrameFileWithAPercentInAFolder", {"anim"}, {"P%PATH%"},
                    oneFrameAnd(".NNN=P%PATH%/F"), "ANIM.KVX", Place::frameFile,
                    "P%PATH%/F.001"},
        RefusedName{"FrameFileWithACaret", {"anim"}, {}, oneFrameAnd(".NNN=A^"), "ANIM.KVX",
                    Place::frameFile, "A^.001"},
        RefusedName{"VariableFileWithAPercent", {"anim"}, {}, oneFrameAnd(".VAR=%1.VAR"),
                    "ANIM.KVX", Place::variableFile, "%1.VAR"},
        RefusedName{"VariableFileThroughAFolderWithAnAmpersand", {"anim"}, {"R&D"},
                    oneFrameAnd(".VAR=R&D/ANIM.VAR"), "ANIM.KVX", Place::variableFile,
                    "R&D/ANIM.VAR"},
        // A redirection in the variable file's own name would send the
        // frame file to a program; "+" would join files.
        RefusedName{"VariableFileWithAPipe", {"anim"}, {}, oneFrameAnd(".VAR=A|PWN"),
                    "ANIM.KVX", Place::variableFile, "A|PWN.VAR"},
        RefusedName{"VariableFileWithAGreaterThan", {"anim"}, {}, oneFrameAnd(".VAR=A>B.VAR"),
                    "ANIM.KVX", Place::variableFile, "A>B.VAR"},
        RefusedName{"VariableFileWithAPlus", {"anim"}, {}, oneFrameAnd(".VAR=A+B.VAR"),
                    "ANIM.KVX", Place::variableFile, "A+B.VAR"},
        RefusedName{"VariableFileThroughAFolderWithATab", {"anim"}, {"t\tu"},
                    oneFrameAnd(".VAR=T\tU/ANIM.VAR"), "ANIM.KVX", Place::variableFile,
                    "T\tU/ANIM.VAR"},
        // Names the batch file does not write keep the host's "%", "&" and
        // "^", but not a folder's refused characters.
        RefusedName{"BatchFileThroughAFolderWithAPipe", {"anim"}, {"F|G"},
                    oneFrameAnd(".BAT=F|G/RUN"), "ANIM.KVX", Place::batchFile, "F|G/RUN.BAT"},
        RefusedName{"SourceFileThroughAFolderWithASemicolon", {"anim"}, {"s;t"},
                    oneFrameAnd(".000=S;T/ANIM.000"), "ANIM.KVX", Place::sourceFile,
                    "S;T/ANIM.000"},
        // A DOS device's name, with any extension and in any case: a DOS
        // interpreter would copy each frame into the device, and reading
        // one hangs it.
        RefusedName{"DeviceNul", {"nul"}, {}, kOneFrame, "nul.kvx", Place::controlFile,
                    "NUL.KVX"},
        RefusedName{"DeviceCon", {"CON"}, {}, kOneFrame, "CON.KVX", Place::controlFile,
                    "CON.KVX"},
        RefusedName{"DevicePrn", {"prn.ctl"}, {}, kOneFrame, "prn.ctl", Place::controlFile,
                    "PRN.CTL"},
        RefusedName{"DeviceAux", {"sub/aux"}, {"sub"}, kOneFrame, "sub/AUX.KVX",
                    Place::controlFile, "SUB/AUX.KVX"},
        RefusedName{"DeviceCom1", {"com1"}, {}, kOneFrame, "COM1.KVX", Place::controlFile,
                    "COM1.KVX"},
        RefusedName{"DeviceLpt9", {"Lpt9"}, {}, kOneFrame, "LPT9.KVX", Place::controlFile,
                    "LPT9.KVX"},
        RefusedName{"VariableFileNul", {"anim"}, {}, oneFrameAnd(".VAR=NUL"), "ANIM.KVX",
                    Place::variableFile, "NUL.VAR"},
        RefusedName{"VariableFileCon", {"anim"}, {}, oneFrameAnd(".VAR=con"), "ANIM.KVX",
                    Place::variableFile, "CON.VAR"},
        RefusedName{"VariableFileComInAFolder", {"anim"}, {"OUT"},
                    oneFrameAnd(".VAR=OUT/COM3.TXT"), "ANIM.KVX", Place::variableFile,
                    "OUT/COM3.TXT"},
        RefusedName{"FrameFilesPrn", {"anim"}, {}, oneFrameAnd(".NNN=PRN"), "ANIM.KVX",
                    Place::frameFile, "PRN.001"},
        RefusedName{"FrameFilesLpt1", {"anim"}, {}, oneFrameAnd(".NNN=lpt1."), "ANIM.KVX",
                    Place::frameFile, "LPT1.001"},
        RefusedName{"BatchFileAux", {"anim"}, {}, oneFrameAnd(".BAT=AUX"), "ANIM.KVX",
                    Place::batchFile, "AUX.BAT"},
        RefusedName{"SourceFileNul", {"anim"}, {}, oneFrameAnd(".000=NUL.000"), "ANIM.KVX",
                    Place::sourceFile, "NUL.000"}),
    [](const ::testing::TestParamInfo<RefusedName>& info) { return info.param.name; });

// The command text is the user's own: "%", "&" and "^" in it stay as typed,
// and a batch file or a source file may carry them in their own names.
TEST(BatchNames, CommandTextAndUnwrittenNamesKeepTheirBytes) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.folders = {"50%"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=R&D.BAT", ".000=50%/A^B.TPL",
                                   "COMMAND=RENDER %1 & ECHO ^DONE"})},
                {"50%/A^B.TPL", "x\r\n"}};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(4, 0, 0) + "FRAME 001" + kRunComplete);
  Files expected = inv.inputs;
  expected["ANIM.001"] = "x\r\n";
  expected["R&D.BAT"] = kHeader + crlf({"  copy ANIM.001 ANIM.VAR", "  RENDER %1 & ECHO ^DONE"});
  EXPECT_EQ(o.files, expected);
}

// Names that only begin or end like a device's are files.
TEST(BatchNames, NamesLikeADevicesAreFiles) {
  Invocation inv;
  inv.arguments = {"null"};
  inv.inputs = {{"NULL.KVX", crlf({"FRAMES=1", ".NNN=COM0.", ".VAR=LPT10", ".000=CONS.000"})},
                {"CONS.000", "x\r\n"}};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(4, 0, 0) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  Files expected = inv.inputs;
  expected["COM0.001"] = "x\r\n";
  expected["NULL.BAT"] = kHeader + crlf({"  copy COM0.001 LPT10.VAR", "  "});
  EXPECT_EQ(o.files, expected);
}

}  // namespace
}  // namespace kvx::e2e
