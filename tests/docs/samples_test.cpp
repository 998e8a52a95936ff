// Every sample output of README.md and docs/*.md, produced again: each
// marked block's command runs in a scratch copy of its folder with the
// programs of this build first on PATH, and its output must be the block.
// A failure shows the new output, ready to paste into the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/docs/samples.h"
#include "tests/support/files.h"

namespace kvx::docs {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KVX_SOURCE_DIR;

// README.md and every docs/*.md, in name order.
std::vector<fs::path> documents() {
  std::vector<fs::path> found{"README.md"};
  std::vector<fs::path> inDocs;
  for (const auto& entry : fs::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() == ".md") inDocs.push_back(fs::relative(entry.path(), kSource));
  }
  std::sort(inDocs.begin(), inDocs.end());
  found.insert(found.end(), inDocs.begin(), inDocs.end());
  return found;
}

std::vector<Sample> everySample() {
  std::vector<Sample> samples;
  for (const fs::path& document : documents()) {
    std::vector<Sample> found = findSamples(document.generic_string(), support::readFile(kSource / document));
    samples.insert(samples.end(), found.begin(), found.end());
  }
  return samples;
}

// The output as a terminal shows it: a CR moves back to the start of the
// line and what follows writes over it, so CR LF line ends read as LF and
// progress that a terminal overwrites (kvx's "FRAME nnn") leaves its last
// text only.
std::string asShown(const std::string& text) {
  std::string shown;
  std::string line;
  size_t column = 0;
  for (const char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      shown += line + '\n';
      line.clear();
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  return shown + line;
}

// The output as the document's block would read it: four blanks before
// every line.
std::string asBlock(const std::string& output) {
  std::string block;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    block += line.empty() ? "\n" : "    " + line + "\n";
    start = end + 1;
  }
  return block;
}

struct Ran {
  std::string output;  // standard output and standard error, in order
  int status = -1;
};

// Runs `command` with /bin/sh in `folder`, in an environment of its own:
// this build's programs and the archiver commands of contrib/ first on PATH,
// a stand-in povray last, HOME the scratch folder, the C locale.
Ran runIn(const fs::path& scratch, const fs::path& folder, const std::string& command) {
  const fs::path script = scratch / "command.sh";
  support::writeFile(script, "exec 2>&1\n" + command + "\n");
  // The samples show the example's render command found; a stand-in povray
  // keeps them true on a machine that has none.
  const fs::path stand_in = scratch / "bin";
  fs::create_directories(stand_in);
  support::writeFile(stand_in / "povray", "#!/bin/sh\nexit 0\n");
  fs::permissions(stand_in / "povray", fs::perms::owner_all);
  const std::string path = fs::path(KVX_BINARY).parent_path().string() + ":" +
                           fs::path(KVX_RUN_BINARY).parent_path().string() + ":" +
                           fs::path(KVX_CHECK_BINARY).parent_path().string() + ":" +
                           (kSource / "contrib").string() + ":/usr/local/bin:/usr/bin:/bin:" +
                           stand_in.string();
  const std::string line = "cd '" + folder.string() + "' && env -i PATH='" + path + "' HOME='" +
                           scratch.string() + "' LC_ALL=C /bin/sh '" + script.string() + "' </dev/null";
  Ran ran;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, got);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

// One sample, produced again; a failure names its document and line.
void checkSample(const Sample& sample) {
  const std::string where = sample.document + ":" + std::to_string(sample.line);
  if (!sample.error.empty()) {
    ADD_FAILURE() << where << ": " << sample.error;
    return;
  }

  const fs::path scratch = support::makeScratchFolder("kvx-docs-");
  const fs::path folder = scratch / "folder";
  if (sample.folder == "empty" || sample.folder == "files") {
    fs::create_directory(folder);
    for (const SampleFile& file : sample.files) support::writeFile(folder / file.name, file.bytes);
  } else {
    const fs::path from = kSource / sample.folder;
    if (!fs::is_directory(from)) {
      ADD_FAILURE() << where << ": no folder " << sample.folder << " in the source tree";
      support::removeTree(scratch.string());
      return;
    }
    fs::copy(from, folder, fs::copy_options::recursive);
  }

  for (const Step& step : sample.steps) {
    const Ran ran = runIn(scratch, folder, step.command);
    if (!step.checked) {
      EXPECT_EQ(ran.status, 0) << where << ": the preparing command `" << step.command
                               << "` failed:\n" << ran.output;
      continue;
    }
    const std::string shown = asShown(ran.output);
    EXPECT_EQ(step.output, shown) << where << ": `" << step.command
                                  << "` prints something else now; the block should read:\n"
                                  << asBlock(shown);
  }
  support::removeTree(scratch.string());
}

// One case for all the documents' samples, which are read when it runs, so
// that a document edited since the build is checked as it stands.
TEST(DocumentSamples, EveryOnePrintsWhatTheDocumentShows) {
  const std::vector<Sample> samples = everySample();
  EXPECT_FALSE(samples.empty());
  for (const Sample& sample : samples) checkSample(sample);
}

// The markers read as the documents' header says.
TEST(FindSamples, ReadsTranscriptsCommandsAndFiles) {
  const std::string text =
      "Intro.\n"
      "<!-- sample file A.KVX crlf -->\n"
      "    FRAMES=1\n"
      "\n"
      "<!-- sample in files -->\n"
      "    $ kvx a\n"
      "    one\n"
      "\n"
      "    two\n"
      "    $ ls\n"
      "    A.KVX\n"
      "\n"
      "<!-- sample in examples: cat X -->\n"
      "```\n"
      "    indented\n"
      "```\n"
      "<!-- sample in examples: kvx orbit -->\n"
      "    $ cat ORBIT.007\n"
      "    seven\n";
  const std::vector<Sample> samples = findSamples("D.md", text);
  ASSERT_EQ(samples.size(), 3u);

  EXPECT_EQ(samples[0].line, 5);
  EXPECT_EQ(samples[0].folder, "files");
  ASSERT_EQ(samples[0].files.size(), 1u);
  EXPECT_EQ(samples[0].files[0].name, "A.KVX");
  EXPECT_EQ(samples[0].files[0].bytes, "FRAMES=1\r\n");
  ASSERT_EQ(samples[0].steps.size(), 2u);
  EXPECT_EQ(samples[0].steps[0].command, "kvx a");
  EXPECT_EQ(samples[0].steps[0].output, "one\n\ntwo\n");
  EXPECT_EQ(samples[0].steps[1].output, "A.KVX\n");

  ASSERT_EQ(samples[1].steps.size(), 1u);
  EXPECT_EQ(samples[1].steps[0].command, "cat X");
  EXPECT_EQ(samples[1].steps[0].output, "    indented\n");
  EXPECT_TRUE(samples[1].steps[0].checked);

  ASSERT_EQ(samples[2].steps.size(), 2u);
  EXPECT_FALSE(samples[2].steps[0].checked);
  EXPECT_EQ(samples[2].steps[1].command, "cat ORBIT.007");
}

TEST(FindSamples, ReportsMarkersItCannotRead) {
  for (const char* text : {"<!-- sample in examples -->\nNo block.\n",
                           "<!-- sample of examples -->\n    $ ls\n",
                           "<!-- sample in examples -->\n    only output\n",
                           "<!-- sample in examples\n    $ ls\n",
                           "Unmarked:\n\n    $ ls\n    A.KVX\n",
                           "Unmarked:\n\n```\n$ ls\n```\n"}) {
    const std::vector<Sample> samples = findSamples("D.md", text);
    ASSERT_EQ(samples.size(), 1u) << text;
    EXPECT_FALSE(samples[0].error.empty()) << text;
  }
}

}  // namespace
}  // namespace kvx::docs
