// The sample outputs of the documentation, found by their markers.
//
// A marked code block in README.md or docs/*.md is a sample: the test runs
// its command in a scratch copy of a folder and compares what it prints
// with the block, so that no sample can drift from what the programs do.
// The markers, each an HTML comment on the line before its code block:
//
//   <!-- sample in FOLDER -->           the block is a transcript: each line
//                                       "$ COMMAND" is run, and the lines up
//                                       to the next "$ " are its output
//   <!-- sample in FOLDER: COMMAND -->  the block is COMMAND's whole output;
//                                       before a transcript, COMMAND only
//                                       prepares the folder
//   <!-- sample file NAME -->           the block is a file of the same
//                                       document's folder "files", with LF
//                                       line ends ("crlf" after NAME: CR LF)
//
// FOLDER is a folder of the source tree ("examples"), "files" (the files of
// the document's earlier "sample file" blocks) or "empty". A transcript
// block without a marker is reported, so that none goes unchecked.
#pragma once

#include <string>
#include <vector>

namespace kvx::docs {

struct Step {
  std::string command;
  std::string output;  // expected, LF line ends, every line ended
  bool checked = true;  // false: a preparing command, its output unchecked
};

struct SampleFile {
  std::string name;
  std::string bytes;
};

struct Sample {
  std::string document;  // relative to the source root: "README.md"
  int line = 0;          // the marker's line, counted from 1
  std::string folder;    // as the marker names it
  std::vector<SampleFile> files;  // for the folder "files"
  std::vector<Step> steps;
  std::string error;     // a marker or block that cannot be read
};

// Every sample of `text`, the contents of `document`.
std::vector<Sample> findSamples(const std::string& document, const std::string& text);

}  // namespace kvx::docs
