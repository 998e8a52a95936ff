// kvx-check against real runs: for the bundled example, every control file
// of the fuzz corpus and random mixes of their lines, the table's values of
// every rendered frame must be the ones kvx writes into that frame's file,
// the frames marked rendered must be the frames whose files the run writes,
// and the run's own messages among the findings must be those the run
// prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "driver/run.h"
#include "fuzz/one_check.h"
#include "kvx-check/check.h"
#include "kvx-check/table.h"
#include "tests/support/harness.h"
#include "tests/support/scratch_folder.h"
#include "text/console.h"
#include "text/files.h"
#include "text/numbers.h"

namespace kvx::check {
namespace {

namespace fs = std::filesystem;

using support::readFile;

// The rows of the CSV, each split at its commas (quoted fields kept whole,
// their quotes removed).
std::vector<std::vector<std::string>> parseCsv(const std::string& csv) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char ch = csv[i];
    if (quoted) {
      if (ch == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (ch == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field += ch;
    }
  }
  rows.pop_back();  // after the last line end
  return rows;
}

std::vector<std::string> crlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    const size_t end = bytes.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(from));
      break;
    }
    lines.push_back(bytes.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

class TableTest : public ScratchFolderTest {
 protected:
  // The relative name under which `name` (a name of the run) stands in the
  // scratch folder, or "" when it names no file there.
  std::string relativeName(const std::string& name, Purpose purpose) {
    const Result<ResolvedName> resolved = resolveName(name, purpose);
    if (!resolved.ok() || resolved.value().kind != ResolvedName::Kind::file) return "";
    const fs::path relative = fs::path(resolved.value().hostPath).lexically_relative(dir_);
    if (relative.empty() || *relative.begin() == "..") return "";
    return relative.string();
  }

  // Checks that the run's own messages among the findings for `control`
  // and `source` (F.KVX and F.000), up to where a run stops, are the
  // messages a run of kvx prints, in order and with the same line numbers.
  // Returns how many there are.
  int compareMessagesWithRun(const std::string& control, const std::string& source) {
    emptyFolder();
    std::ofstream("F.KVX", std::ios::binary) << control;
    std::ofstream("F.000", std::ios::binary) << source;
    const Check c = checkControlFile("F", nullptr, 0);  // every finding

    size_t headings = 0;
    const std::vector<std::string> expected = fuzz::runMessagesOf(c, headings);

    e2e::Files files;
    for (const auto& file : fs::directory_iterator(dir_)) {
      files[file.path().filename().string()] = readFile(file.path());
    }
    const e2e::Outcome run = e2e::run({"F"}, files);
    EXPECT_EQ(fuzz::compareWithRun(expected, headings, run.console), "") << run.console;
    EXPECT_EQ(fuzz::compareCompletion(c, run.console), "") << run.console;
    return static_cast<int>(expected.size());
  }

  // Checks `control` (the bytes of F.KVX) against a run of kvx; returns
  // the number of values compared, or -1 when the input was not compared
  // (the run did not complete, or its files lie outside the folder).
  int compareWithRun(const std::string& control) {
    std::ofstream("F.KVX", std::ios::binary) << control;
    const Check c = checkControlFile("F");
    const std::vector<std::vector<std::string>> rows = parseCsv(valueTable(c));
    const int count = c.definedTable.count;
    EXPECT_EQ(rows.size(),
              static_cast<size_t>(std::max<int16_t>(0, std::min<int16_t>(c.settings.stopFrame,
                                                                         999))) + 1);
    EXPECT_EQ(rows[0].size(), static_cast<size_t>(count) + 2);

    // A template of one line per variable whose line the substitution
    // turns into exactly its value: no earlier marker within its name, and
    // no marker within any value text that follows.
    const std::string& indicator = c.settings.variableIndicator;
    std::vector<std::string> earlier = {indicator + "FRAME", indicator + "EXT",
                                        indicator + "ASCII"};
    std::vector<int> lineOf(static_cast<size_t>(count), -1);
    std::string source;
    int lines = 0;
    for (int n = 1; n <= count; ++n) {
      const std::string& name = c.definedTable[n].name;
      bool plain = name.find_first_of(std::string("\r\n\x1A\0", 4)) == std::string::npos;
      for (const std::string& e : earlier) plain = plain && name.find(e) == std::string::npos;
      for (size_t r = 1; r < rows.size() && plain; ++r) {
        for (int m = n; m <= count; ++m) {
          plain = plain && rows[r][static_cast<size_t>(n)].find(c.definedTable[m].name) ==
                               std::string::npos;
        }
      }
      earlier.push_back(name);
      if (!plain) continue;
      lineOf[static_cast<size_t>(n) - 1] = lines++;
      source += name + "\r\n";
    }
    const std::string sourceName = relativeName(c.settings.sourceFileName, Purpose::writing);
    if (sourceName.empty() || sourceName == "F.KVX") return -1;
    std::ofstream(dir_ / sourceName, std::ios::binary) << source;

    e2e::Files inputs;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (!entry.is_regular_file()) continue;
      inputs[entry.path().lexically_relative(dir_).string()] = readFile(entry.path());
    }
    const e2e::Outcome run = e2e::run({"F"}, inputs);
    const std::string complete = "KVX run complete.\r\n";
    if (run.console.size() < complete.size() ||
        run.console.compare(run.console.size() - complete.size(), complete.size(), complete) != 0) {
      return -1;
    }

    int compared = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
      const std::string number = formatInteger(static_cast<int16_t>(r));
      const std::string frameName =
          relativeName(c.settings.frameFilePrefix + std::string(3 - number.size(), '0') + number,
                       Purpose::writing);
      if (frameName.empty() || inputs.count(frameName) > 0) continue;
      const auto written = run.files.find(frameName);
      const std::string& rendered = rows[r].back();
      EXPECT_EQ(written != run.files.end(), rendered == "yes") << "frame " << r;
      if (written == run.files.end()) continue;
      const std::vector<std::string> values = crlfLines(written->second);
      EXPECT_EQ(values.size(), static_cast<size_t>(lines)) << "frame " << r;
      if (values.size() != static_cast<size_t>(lines)) continue;
      for (int n = 1; n <= count; ++n) {
        const int line = lineOf[static_cast<size_t>(n) - 1];
        if (line < 0) continue;
        EXPECT_EQ(rows[r][static_cast<size_t>(n)], values[static_cast<size_t>(line)])
            << "frame " << r << ", " << c.definedTable[n].name;
        ++compared;
      }
    }
    return compared;
  }
};

TEST_F(TableTest, BundledExampleMatchesItsFrameFiles) {
  // 24 frames of three variables.
  EXPECT_EQ(compareWithRun(readFile(fs::path(KVX_EXAMPLES_DIR) / "orbit.kvx")), 24 * 3);
}

TEST_F(TableTest, FuzzCorpusMatchesItsFrameFiles) {
  int inputs = 0;
  int values = 0;
  int messages = 0;
  for (const char* folder : {"seeds", "regressions"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(KVX_FUZZ_DIR) / folder)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
      const std::string input = readFile(entry.path());
      // The control file is what comes before the first 0xFF byte.
      const std::string control = input.substr(0, input.find('\xFF'));
      emptyFolder();
      SCOPED_TRACE(entry.path().string());
      const int compared = compareWithRun(control);
      if (compared > 0) {
        ++inputs;
        values += compared;
      }
      const size_t cut = input.find('\xFF');
      messages += compareMessagesWithRun(
          control, cut == std::string::npos ? "" : input.substr(cut + 1));
    }
  }
  // Most of the corpus completes a run with values to compare.
  EXPECT_GE(inputs, 9);
  EXPECT_GE(messages, 15);
  std::printf("compared %d values of %d inputs, %d messages\n", values, inputs, messages);
}

// Control files made of lines drawn at random from the corpus's control
// files, after ERRORS=OFF and a FRAMES= line so that most of them complete
// a run.
TEST_F(TableTest, RandomMixesOfTheCorpusMatchTheirFrameFiles) {
  std::vector<std::string> pool;
  for (const char* folder : {"seeds", "regressions"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(KVX_FUZZ_DIR) / folder)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
      const std::string input = readFile(entry.path());
      for (const std::string& line : crlfLines(input.substr(0, input.find('\xFF')))) {
        // Lines that would make the run's files leave the folder or wait
        // for an archiver stay out of the mix.
        if (line.find_first_of(":\\/") != std::string::npos || line.find("ZIP") == 0) continue;
        pool.push_back(line);
      }
    }
  }
  ASSERT_GT(pool.size(), 20u);
  std::mt19937 random(17);
  int inputs = 0;
  int values = 0;
  int messages = 0;
  for (int i = 0; i < 200; ++i) {
    std::string control = "ERRORS=OFF\r\nFRAMES=" + std::to_string(1 + random() % 40) + "\r\n";
    const int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) control += pool[random() % pool.size()] + "\r\n";
    emptyFolder();
    SCOPED_TRACE(control);
    const int compared = compareWithRun(control);
    if (compared > 0) {
      ++inputs;
      values += compared;
    }
    messages += compareMessagesWithRun(control, "");
  }
  EXPECT_GE(inputs, 40);
  EXPECT_GE(messages, 100);
  std::printf("compared %d values of %d inputs, %d messages\n", values, inputs, messages);
}

// Every open of the run's files that ends the run, foreseen: the check
// gives the run's own message, and the run, in the same folder, prints it
// and does not complete; where no open fails, the run completes.
TEST_F(TableTest, EveryOpenThatEndsTheRunIsForeseen) {
  struct Case {
    const char* lines;                 // after FRAMES=3
    std::vector<std::string> folders;  // made first
    e2e::Files files;                  // beside F.KVX and F.000
    const char* message;               // the run's last message, or nullptr
  };
  const Case cases[] = {
      {".NNN=NOSUCH\\G", {}, {}, "ERROR: Unable to create frame file NOSUCH\\G.001"},
      {".NNN=NODIR/F", {}, {}, "ERROR: Unable to create frame file NODIR/F.001"},
      {".NNN=D", {"D.001"}, {}, "ERROR: Unable to create frame file D.001"},
      {".NNN=F.KVX", {}, {}, "ERROR: Unable to create frame file F.KVX001"},
      {".NNN=F.BAT", {}, {}, "ERROR: Unable to create frame file F.BAT001"},
      {".NNN=F.BAT", {}, {{"F.BAT", "old\r\n"}}, "ERROR: Unable to create frame file F.BAT001"},
      {".NNN=A%B", {}, {}, "ERROR: Unable to create frame file A%B.001"},
      {".NNN=A B", {}, {}, nullptr},
      {".000=F.002", {}, {{"F.002", "x\r\n"}}, "ERROR: Unable to create frame file F.002"},
      {".000=NONE", {}, {}, "ERROR: Unable to open source file NONE.000"},
      {".BAT=.", {}, {}, "ERROR: Cannot create batch file ."},
      {".BAT=D", {"D.BAT"}, {}, "ERROR: Cannot create batch file D.BAT"},
      {".BAT=NODIR/B", {}, {}, "ERROR: Cannot create batch file NODIR/B.BAT"},
      {".BAT=F.000", {}, {}, "ERROR: Cannot create batch file F.000"},
      {".VAR=F.KVX", {}, {}, "ERROR: Cannot use variable file F.KVX"},
      {"ZIP=ON\r\n.NNN=-X", {}, {},
       "ERROR: Archiver failed on frame file -X.001 (name not safe for the command interpreter)"},
      {".NNN=SUB/G", {"SUB"}, {}, nullptr},
      {".NNN=G.ABC", {}, {}, nullptr},
      {".BAT=F.001", {}, {}, "ERROR: Unable to create frame file F.001"},
      {".BAT=G.001", {}, {}, nullptr},
  };
  for (const Case& k : cases) {
    emptyFolder();
    SCOPED_TRACE(k.lines);
    for (const std::string& folder : k.folders) fs::create_directory(folder);
    std::ofstream("F.KVX", std::ios::binary) << "FRAMES=3\r\n" << k.lines << "\r\n";
    std::ofstream("F.000", std::ios::binary) << "x !FRAME\r\n";
    for (const auto& [name, bytes] : k.files) std::ofstream(name, std::ios::binary) << bytes;
    const Check c = checkControlFile("F");
    size_t headings = 0;
    const std::vector<std::string> expected = fuzz::runMessagesOf(c, headings);
    Console console = Console::capturing();
    (void)runKvx("F", console);
    EXPECT_EQ(fuzz::compareWithRun(expected, headings, console.captured()), "");
    EXPECT_EQ(fuzz::compareCompletion(c, console.captured()), "") << console.captured();
    if (k.message != nullptr) {
      ASSERT_EQ(expected.size(), 1u);
      EXPECT_EQ(expected[0], k.message);
    } else {
      EXPECT_TRUE(expected.empty());
    }
  }
}

// A folder the run may not write, where the permission bits hold (not for
// root): the frame file, then the batch file, cannot be made there.
TEST_F(TableTest, ReadOnlyFoldersAreForeseen) {
  fs::create_directory("RO");
  fs::permissions("RO", fs::perms::owner_read | fs::perms::owner_exec);
  const bool holds = !std::ofstream("RO/PROBE").is_open();
  if (!holds) {
    fs::permissions("RO", fs::perms::owner_all);
    GTEST_SKIP() << "permission bits do not hold for this user";
  }
  const std::pair<const char*, const char*> cases[] = {
      {".NNN=RO/G", "ERROR: Unable to create frame file RO/G.001"},
      {".BAT=RO/B", "ERROR: Cannot create batch file RO/B.BAT"}};
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    std::ofstream("F.KVX", std::ios::binary) << "FRAMES=3\r\n" << line << "\r\n";
    std::ofstream("F.000", std::ios::binary) << "x\r\n";
    const Check c = checkControlFile("F");
    size_t headings = 0;
    const std::vector<std::string> expected = fuzz::runMessagesOf(c, headings);
    Console console = Console::capturing();
    (void)runKvx("F", console);
    EXPECT_EQ(fuzz::compareCompletion(c, console.captured()), "") << console.captured();
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0], message);
  }
  fs::permissions("RO", fs::perms::owner_all);
}

// A batch file older than the control file or the template is a finding,
// as kvx-run refuses it; one newer than both is not. The frame files of a
// name that the name rules shorten to the control file's are no files
// left from another run.
TEST_F(TableTest, BatchFileOlderThanItsInputs) {
  auto findingsOf = [](Code code) {
    std::vector<std::string> messages;
    for (const Finding& f : checkControlFile("F").findings) {
      if (f.code == code) messages.push_back(f.message);
    }
    return messages;
  };
  std::ofstream("F.KVX", std::ios::binary) << "FRAMES=2\r\n";
  std::ofstream("F.000", std::ios::binary) << "x\r\n";
  std::ofstream("F.BAT", std::ios::binary) << "@echo off\r\n";
  const auto now = fs::last_write_time("F.KVX");
  // The batch file's and the template's times against the control file's,
  // in seconds.
  const std::pair<int, int> ages[] = {{-10, -20}, {-10, 0}, {0, 10}, {10, 5}};
  const char* const expected[] = {"F.KVX", "F.KVX", "F.000", nullptr};
  for (size_t i = 0; i < std::size(ages); ++i) {
    SCOPED_TRACE(i);
    fs::last_write_time("F.KVX", now);
    fs::last_write_time("F.000", now + std::chrono::seconds(ages[i].second));
    fs::last_write_time("F.BAT", now + std::chrono::seconds(ages[i].first));
    const std::vector<std::string> found = findingsOf(Code::staleBatchFile);
    if (expected[i] == nullptr) {
      EXPECT_TRUE(found.empty());
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], std::string("F.BAT is older than ") + expected[i] +
                              "; run kvx again (kvx-run refuses to render it as it is)");
    }
  }
  std::ofstream("F.KVX", std::ios::binary) << "FRAMES=2\r\n.NNN=F.KVX\r\n";
  EXPECT_TRUE(findingsOf(Code::staleFrameFiles).empty());
}

}  // namespace
}  // namespace kvx::check
