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

#include "fuzz/one_check.h"
#include "kvx-check/check.h"
#include "kvx-check/table.h"
#include "tests/support/harness.h"
#include "tests/support/scratch_folder.h"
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
    const Check c = checkControlFile("F");

    size_t headings = 0;
    const std::vector<std::string> expected = fuzz::runMessagesOf(c, headings);

    e2e::Files files;
    for (const auto& file : fs::directory_iterator(dir_)) {
      files[file.path().filename().string()] = readFile(file.path());
    }
    const e2e::Outcome run = e2e::run({"F"}, files);
    EXPECT_EQ(fuzz::compareWithRun(expected, headings, run.console), "") << run.console;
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

}  // namespace
}  // namespace kvx::check
