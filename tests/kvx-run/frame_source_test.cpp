// The variable file's place looked up in the task's one listing of the
// folder: the same place the name rules' own lookup gives, whatever the
// folder holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kvx-run/frame_source.h"
#include "text/whole_file.h"

namespace kvx::run {
namespace {

namespace fs = std::filesystem;

TEST(KvxRunFrameSource, VariableFileFromTheListingAsFromTheLookup) {
  struct Case {
    std::vector<std::string> entries;  // a name ending in "/" is a folder
    std::string variable;
  };
  const std::vector<Case> cases = {
      {{}, "ANIM.VAR"},
      {{}, "anim.var"},
      {{}, "LONGNAMEFILE.VARS"},
      {{"ANIM.VAR"}, "ANIM.VAR"},
      {{"anim.var"}, "ANIM.VAR"},
      {{"anim.var", "Anim.Var", "aNIM.VAR"}, "ANIM.VAR"},
      {{"anim.var", "ANIM.VAR"}, "anim.var"},
      {{"anim.var/"}, "ANIM.VAR"},
      {{"sub/", "sub/anim.var"}, "SUB\\ANIM.VAR"},
      {{}, "NUL"},
      {{}, ".VAR"},
  };
  const fs::path start = fs::current_path();
  const fs::path root = fs::path(KVX_RUN_SCRATCH_DIR) / "frame-source";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path folder = root / std::to_string(i);
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& name : c.entries) {
      if (name.back() == '/') {
        fs::create_directory(folder / name);
      } else {
        std::ofstream(folder / name) << "x";
      }
    }
    fs::current_path(folder);
    const std::string here = currentFolder();
    std::set<std::string> entries;
    for (const auto& e : fs::directory_iterator(folder)) entries.insert(e.path().filename());
    FrameBlock block;
    block.variableFile = c.variable;
    std::string looked, listed, lookedError, listedError;
    const bool byLookup = variableFilePath(block, here, looked, lookedError);
    const bool byListing = variableFilePath(block, here, entries, listed, listedError);
    fs::current_path(start);
    EXPECT_EQ(byListing, byLookup) << i;
    EXPECT_EQ(listed, looked) << i;
    EXPECT_EQ(listedError, lookedError) << i;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kvx::run
