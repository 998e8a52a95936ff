// The batch file reader, the plan it gives for arguments, the program-word
// lookup and the progress bar, each on its own.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kvx-run/batch_script.h"
#include "kvx-run/command.h"
#include "kvx-run/options.h"
#include "kvx-run/plan.h"
#include "kvx-run/progress.h"
#include "kvx-run/typed_command.h"
#include "tests/support/scratch_folder.h"

namespace kvx::run {
namespace {

// Ends each line with CR LF, the last one included, so the position of a string in the list,
// counted from 1, is the line number the reader reports.
std::string crlf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// The plan's frame numbers, in order.
std::vector<int> plannedFrames(const BatchScript& script, const Plan& plan) {
  std::vector<int> frames;
  for (const PlanStep& step : plan.steps) {
    // A step that prints text has a negative block, not an index. Without the check, the usage
    // step of a refused start frame would index outside script.blocks.
    if (step.block >= 0) frames.push_back(script.blocks[step.block].frame);
  }
  return frames;
}

// The array stands for %1 to %9: {"3"} sets %1 and leaves the other eight empty, which is how the
// script sees an argument that was not given.
std::vector<int> framesFor(const std::string& bytes, std::array<std::string, 9> arguments,
                           Plan* planOut = nullptr) {
  const ReadScript read = readBatchScript(bytes, "A.BAT");
  // The check has to be an EXPECT, because gtest's fatal ASSERT macros return without a value and
  // do not compile in a function that returns one.
  EXPECT_TRUE(read.ok()) << read.error;
  const Plan plan = planRun(read.script, arguments);
  // The script dies with this call, so the block indices in the copied plan have nothing to point
  // into afterwards. Callers look at its texts, label, line and way of ending instead.
  if (planOut != nullptr) *planOut = plan;
  return plannedFrames(read.script, plan);
}

// A jump-start file whose dispatch names only the rendered frames (1, 3, 5
// with SKIP=2), its first line the first rendered frame: the walk follows
// whatever the header says.
const std::string kRenderedOnlyDispatch = crlf({
    "@echo off", "REM KVX Kavex animation file", "IF {%1}=={} GOTO Frame1",
    "IF {%1}=={1} GOTO Frame1", "IF {%1}=={3} GOTO Frame3", "IF {%1}=={5} GOTO Frame5",
    "GOTO WarningMsg", ":Frame1", "  copy A.001 A.VAR", "  R", "  if {%2}=={1} goto Done",
    ":Frame3", "  copy A.003 A.VAR", "  R", "  if {%2}=={3} goto Done", ":Frame5",
    "  copy A.005 A.VAR", "  R", "  if {%2}=={5} goto Done", "GOTO Done", ":WarningMsg",
    "  echo usage", "  GOTO Quit", ":Done", "  echo Batch job complete.",
    "  if not {%1}=={} echo Start frame this run = %1", ":Quit"});

// %1 picks the label to enter at and %2 the frame after which the walk jumps to Done. With no
// arguments {%1}=={} holds, so the walk enters at Frame1 and falls through 1, 3 and 5. With "1",
// "3" it enters at Frame1 and leaves once the test {%2}=={3} holds.
TEST(Plan, FollowsTheDispatchTheHeaderHolds) {
  Plan plan;
  EXPECT_EQ(framesFor(kRenderedOnlyDispatch, {}), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(framesFor(kRenderedOnlyDispatch, {"3"}), (std::vector<int>{3, 5}));
  EXPECT_EQ(framesFor(kRenderedOnlyDispatch, {"1", "3"}), (std::vector<int>{1, 3}));
  // No IF names frame 2, so the walk drops to GOTO WarningMsg, prints the usage line and jumps to
  // Quit. That makes one step, without the two echoes under Done.
  EXPECT_EQ(framesFor(kRenderedOnlyDispatch, {"2"}, &plan), std::vector<int>{});
  EXPECT_TRUE(plan.warned);
  // Fatal, because the next line indexes steps[0].
  ASSERT_EQ(plan.steps.size(), 1u);
  EXPECT_EQ(plan.steps[0].text, "usage");
  // Run again for its plan alone. As %1 is given, the last echo under Done is reached, and its %1
  // comes out as 3.
  framesFor(kRenderedOnlyDispatch, {"3"}, &plan);
  EXPECT_EQ(plan.steps.back().text, "Start frame this run = 3");
}

TEST(Plan, MissingLabelAndEndlessLoopEndTheWalk) {
  Plan plan;
  framesFor(crlf({"@echo off", "REM KVX Kavex animation file", "GOTO Frame9", ":Frame1",
                  "  copy A.001 A.VAR", "  R"}),
            {}, &plan);
  EXPECT_EQ(plan.end, Plan::End::missingLabel);
  EXPECT_EQ(plan.label, "Frame9");
  EXPECT_EQ(plan.line, 3);
  EXPECT_EQ(framesFor(crlf({"@echo off", "REM KVX Kavex animation file", ":Frame1",
                            "  copy A.001 A.VAR", "  R", "goto frame1"}),
                      {}, &plan),
            std::vector<int>{1});
  EXPECT_EQ(plan.end, Plan::End::loops);
}

TEST(BatchScript, ReadsBothBlockFormsAndEditedCommands) {
  // The lines end in a bare LF here, while other tests use CR LF; both have to read the same. The
  // text after Ctrl-Z must be dropped, or it would be refused as an unexpected line.
  const ReadScript read = readBatchScript(
      "@echo off\nREM KVX Kavex animation file\n  copy SUB\\A.007 A.VAR\n"
      "  povray +I\"my scene.pov\" -D\n  del A.VAR\n  pkunzip -o A A.008\n  ren A.008 A.VAR\n  \n"
      "\x1a  junk after Ctrl-Z",
      "A.BAT");
  ASSERT_TRUE(read.ok()) << read.error;
  // Fatal, since both blocks are taken by reference below.
  ASSERT_EQ(read.script.blocks.size(), 2u);
  const FrameBlock& copy = read.script.blocks[0];
  EXPECT_EQ(copy.frame, 7);
  EXPECT_FALSE(copy.fromArchive);
  EXPECT_EQ(copy.frameFile, "SUB\\A.007");
  // The indent goes, but the quotes and the space inside them stay, as the command is later run as
  // text.
  EXPECT_EQ(copy.command, "povray +I\"my scene.pov\" -D");
  const FrameBlock& zip = read.script.blocks[1];
  EXPECT_EQ(zip.frame, 8);
  EXPECT_TRUE(zip.fromArchive);
  EXPECT_EQ(zip.archive, "A");
  EXPECT_EQ(zip.variableFile, "A.VAR");
  // A line of blanks still counts as the command line, an empty one. A block that ends with no
  // such line at all is refused, as the next test shows.
  EXPECT_EQ(zip.command, "");
  // kvx writes a frame file named "-A.001" as it is; only the archiver would
  // take it for an option.
  EXPECT_TRUE(readBatchScript("@echo off\nREM KVX Kavex animation file\n  copy -A.001 A.VAR\n  R\n",
                              "A.BAT")
                  .ok());
}

TEST(BatchScript, RefusesOtherFilesNamingTheLine) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::string head = "@echo off\r\nREM KVX Kavex animation file\r\n";
  for (const Case& c : std::vector<Case>{
           {"", "A.BAT:1: not a KVX batch file: line 1 must be \"@echo off\""},
           {"@echo off\r\nREM other\r\n",
            "A.BAT:2: not a KVX batch file: line 2 must be \"REM KVX Kavex animation file\""},
           {head + "  del A.VAR\r\n  R\r\n",
            "A.BAT:4: not a KVX batch file: expected \"pkunzip -o\" after \"del\""},
           {head + "  del A.VAR\r\n  pkunzip -o A A.001\r\n  ren A.001 B.VAR\r\n  R\r\n",
            "A.BAT:5: not a KVX batch file: expected \"ren A.001 A.VAR\""},
           {head + "  copy A.001 A.VAR\r\n",
            "A.BAT:3: not a KVX batch file: a frame block without its command line"},
           {head + "  copy A.X A.VAR\r\n  R\r\n",
            "A.BAT:3: not a KVX batch file: no frame number for A.X"},
           {head + "  copy A.001 A.VAR\r\n  R\r\n  copy B.001 A.VAR\r\n  R\r\n",
            "A.BAT:5: not a KVX batch file: a second block for frame 1"},
           {head + "  copy A.002 A.VAR\r\n  R\r\n  copy A.001 A.VAR\r\n  R\r\n",
            "A.BAT:5: not a KVX batch file: a block for frame 1 after the block for frame 2"},
           {head + ":Frame1\r\n  copy A.002 A.VAR\r\n  R\r\n",
            "A.BAT:4: not a KVX batch file: the frame file A.002 in the block for frame 1"},
           {head + "  copy ANIM.* A.VAR\r\n  R\r\n",
            "A.BAT:3: not a KVX batch file: a wildcard in the name \"ANIM.*\""},
           {head + "  del A.VAR\r\n  pkunzip -o A [AO]*001\r\n  ren [AO]*001 A.VAR\r\n  R\r\n",
            "A.BAT:4: not a KVX batch file: a wildcard in the name \"[AO]*001\""},
           {head + "  del A.VAR\r\n  pkunzip -o A -d001\r\n  ren -d001 A.VAR\r\n  R\r\n",
            "A.BAT:4: not a KVX batch file: an option in place of a name: \"-d001\""},
           {head + "  del A.VAR\r\n  pkunzip -o -A A.001\r\n  ren A.001 A.VAR\r\n  R\r\n",
            "A.BAT:4: not a KVX batch file: an option in place of a name: \"-A\""},
           {head + "  del *.VAR\r\n  pkunzip -o A A.001\r\n  ren A.001 A.VAR\r\n  R\r\n",
            "A.BAT:3: not a KVX batch file: a wildcard in the name \"*.VAR\""},
           {head + "  del A.VAR\r\n  pkunzip -o A A.001\r\n  ren A.001 A.V?R\r\n  R\r\n",
            "A.BAT:5: not a KVX batch file: a wildcard in the name \"A.V?R\""},
           {head + "IF {%1}==2 GOTO X\r\n",
            "A.BAT:3: not a KVX batch file: unexpected line \"IF {%1}==2 GOTO X\""},
       }) {
    EXPECT_EQ(readBatchScript(c.bytes, "A.BAT").error, c.error) << c.bytes;
  }
}

class ProgramWord : public ScratchFolderTest {
 protected:
  // Makes an executable file, creating its folders first because ofstream does not.
  void program(const std::string& relative) {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // mode is set.
    std::ofstream(dir_ / relative) << "#!/bin/sh\n";
    ::chmod(inDir(relative).c_str(), 0755);
  }
};

// Needs a file system that tells case apart, as one/povray and one/POVRAY must be two files.
TEST_F(ProgramWord, FoundOnPathIgnoringCase) {
  program("one/povray");
  program("one/POVRAY");
  program("two/Render");
  program("two/show");
  touch("one/notes");  // not executable
  const std::string path = inDir("one") + ":" + inDir("two");
  EXPECT_EQ(findProgram("POVRAY", path), inDir("one/POVRAY")) << "the exact name first";
  // Neither file is spelt this way, and upper case sorts before lower case in byte order, so
  // POVRAY wins over povray.
  EXPECT_EQ(findProgram("PovRay", path), inDir("one/POVRAY")) << "else the first in name order";
  EXPECT_EQ(findProgram("SHOW", path), inDir("two/show"));
  EXPECT_EQ(findProgram("RENDER", path), inDir("two/Render"));
  EXPECT_EQ(findProgram("NOTES", path), "");
  // Just the first word is replaced; the arguments keep their spelling. A word that is not found,
  // or one holding a backslash, leaves the whole text as it was.
  EXPECT_EQ(resolveProgramWord("RENDER +ISPIN.POV", path), inDir("two/Render") + " +ISPIN.POV");
  EXPECT_EQ(resolveProgramWord("NONE +ISPIN.POV", path), "NONE +ISPIN.POV");
  EXPECT_EQ(resolveProgramWord("BIN\\RENDER X", path), "BIN\\RENDER X");
}

TEST(CommandText, PlaceholdersAndQuoting) {
  // Frame 7 gives "7" for {frame} and the three-digit "007" for {ext}. The name with a space gets
  // quotes, the plain one does not, and "{x" without its closing brace stays as text.
  EXPECT_EQ(expandCommand("r {frame} {ext} {file} {var} {x", 7, "A.007", "V AR"),
            "r 7 007 A.007 'V AR' {x");
  // A single quote cannot stand inside single quotes in a shell, so the word is closed, an escaped
  // quote added, and the word opened again.
  EXPECT_EQ(shellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(shellWord("~x"), "'~x'");
}

std::vector<int> listed(const std::string& text) {
  FrameSet frames;
  // The value -1 marks a refused list, which keeps it apart from a list that was accepted but
  // holds no frames.
  if (!parseFrameList(text, frames)) return {-1};
  std::vector<int> numbers;
  for (int frame = 1; frame <= 999; ++frame) {
    if (frames.test(static_cast<size_t>(frame))) numbers.push_back(frame);
  }
  return numbers;
}

TEST(Options, FrameLists) {
  EXPECT_EQ(listed("7"), std::vector<int>{7});
  EXPECT_EQ(listed("1,5,9-12"), (std::vector<int>{1, 5, 9, 10, 11, 12}));
  // An open range runs from 1 or up to 999, the lowest and highest frame numbers.
  EXPECT_EQ(listed("-3"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(listed("997-"), (std::vector<int>{997, 998, 999}));
  EXPECT_EQ(listed("5,3-4,5"), (std::vector<int>{3, 4, 5}));
  for (const char* bad : {"", "-", "0", "1000", "5-2", "1,,2", "1,", "a", "1-2-3", "+3", " 3"}) {
    EXPECT_EQ(listed(bad), std::vector<int>{-1}) << bad;
  }
}

// -j as make takes it: "-j 4", "-j4", "--jobs=4"; 0 or a bare -j is one a core.
TEST(Options, Jobs) {
  struct Case {
    std::vector<std::string> words;
    int jobs;
    std::string batchFile;
  };
  // The word after a bare -j is its count just when it is a number: in "-j A.BAT" it stays the
  // batch file. In "--jobs A.BAT 7" the 7 comes too late to be the count. Without the option the
  // result is 1.
  for (const Case& c : std::vector<Case>{{{"-j", "4", "A.BAT"}, 4, "A.BAT"},
                                         {{"-j4", "A.BAT"}, 4, "A.BAT"},
                                         {{"--jobs=4", "A.BAT"}, 4, "A.BAT"},
                                         {{"-j", "0", "A.BAT"}, 6, "A.BAT"},
                                         {{"-j", "A.BAT"}, 6, "A.BAT"},
                                         {{"A.BAT", "-j"}, 6, "A.BAT"},
                                         {{"--jobs", "A.BAT", "7"}, 6, "A.BAT"},
                                         {{"A.BAT"}, 1, "A.BAT"}}) {
    std::vector<std::string> words = {"kvx-run"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must be filled before this loop;
    // growing it later could move them.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The 6 is the core count handed in, which is why 0 and a bare -j expect 6 on whatever machine
    // runs the test.
    const ParsedOptions parsed = parseOptions(static_cast<int>(words.size()), argv.data(), 6);
    EXPECT_EQ(parsed.error, "") << c.words[0];
    EXPECT_EQ(parsed.options.jobs, c.jobs) << c.words[0];
    EXPECT_EQ(parsed.options.batchFile, c.batchFile);
  }
  ::setenv("SLURM_CPUS_ON_NODE", "3", 1);
  EXPECT_EQ(coresToUse(), 3);
  ::setenv("SLURM_CPUS_ON_NODE", "", 1);
  // An empty variable falls back to another count, which differs between machines, so just the
  // lower bound can be checked.
  EXPECT_GE(coresToUse(), 1);
  ::unsetenv("SLURM_CPUS_ON_NODE");
}

TEST(TypedCommand, MarkersTakeTheBatchFilesText) {
  struct Case {
    const char* typed;
    const char* batch;
    const char* result;  // nullptr: the typed text does not give the batch command
  };
  // Text outside the markers must match ignoring case and keeps its typed spelling, while a marker
  // takes the batch file's text: "Oorbit!ext.png" against "OORBIT007.PNG" gives "Oorbit007.png". A
  // lone "!" is plain text. There is no result when plain text differs, when a marker would have
  // to span a space ("A B"), or when batch text is left over.
  for (const Case& c : std::vector<Case>{
           {"povray +Iorbit.pov +Oorbit!ext.png", "POVRAY +IORBIT.POV +OORBIT007.PNG",
            "povray +Iorbit.pov +Oorbit007.png"},
           {"render -x !X -o out!ext", "RENDER -X 12.5 -O OUT003", "render -x 12.5 -o out003"},
           {"r !A!B", "R 12", "r 12"},
           {"say hi!", "SAY HI!", "say hi!"},
           {"render +Oorbit!ext.png", "RENDER +OOTHER007.PNG", nullptr},
           {"render !X", "RENDER A B", nullptr},
           {"render", "RENDER EXTRA", nullptr},
       }) {
    const std::optional<std::string> got = inTypedCase(c.typed, c.batch);
    if (c.result == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.typed;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.result) << c.typed;
    }
  }
  // The keyword matches in either case and after an indent, the later line wins over
  // "command=one", and the blanks around the value are trimmed.
  EXPECT_EQ(typedCommandText("FRAMES=3\r\ncommand=one\r\n  COMMAND= r +Ia.pov \r\n").value(),
            "r +Ia.pov");
  EXPECT_FALSE(typedCommandText("FRAMES=3\r\n").has_value());
}

TEST(Progress, BarCountsAndTimes) {
  // Of 24 frames, 6 are rendered and 1 failed, which makes 7 done. The time left counts the
  // rendered ones alone: 60 s / 6 = 10 s a frame, times the 17 remaining, is 170 s or 0:02:50. The
  // bar has 23 cells, and 23 * 7 / 24 rounds down to 6 filled.
  Counts counts{24, 6, 0, 1};
  EXPECT_EQ(progressBar(counts, 60, 80),
            "[######-----------------]  7/24 frames  1 failed  0:01:00 elapsed  0:02:50 left");
  // The text alone takes 29 columns of the 30, so the bar is left out. With no frame done there is
  // no rate to estimate from.
  EXPECT_EQ(progressBar({4, 0, 0, 0}, 5, 30), "  0/4 frames  0:00:05 elapsed");
  EXPECT_EQ(progressBar({4, 0, 0, 0}, 5, 80).find(']'), progressBar({4, 1, 0, 0}, 5, 80).find(']'))
      << "the bar keeps its width when the estimate appears";
  // A line too long for the terminal is cut to one column less than its width.
  EXPECT_EQ(progressBar(counts, 60, 20).size(), 19u);
  EXPECT_EQ(clockText(3725), "1:02:05");
}

TEST(Progress, FrameRangesAndWhereTheBarGoes) {
  EXPECT_EQ(frameRanges({17, 18, 19, 20, 21, 22, 23, 30}), "17-23, 30");
  // The numbers may come unsorted and repeated: sorted and with the second 3 dropped, they are 1,
  // 3, 4, 8, 9, and two neighbours are enough for a range.
  EXPECT_EQ(frameRanges({9, 1, 3, 4, 8, 3}), "1, 3-4, 8-9");
  EXPECT_EQ(frameRanges({}), "");
  // The bar needs both a true first argument and a terminal name that is set, not empty and not
  // "dumb".
  EXPECT_TRUE(barWanted(true, "xterm"));
  EXPECT_FALSE(barWanted(true, "dumb"));
  EXPECT_FALSE(barWanted(true, nullptr));
  EXPECT_FALSE(barWanted(true, ""));
  EXPECT_FALSE(barWanted(false, "xterm"));
}

}  // namespace
}  // namespace kvx::run
