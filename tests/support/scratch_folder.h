// A fresh folder (under support::scratchRoot()) that is the current one
// while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace kvx {

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = support::makeScratchFolder("kvx-test-");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    support::removeTree(dir_.string());
  }

  // Removes everything in the folder, which stays the current one.
  void emptyFolder() {
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      support::removeTree(e.path().string());
    }
  }
  void touch(const std::filesystem::path& relative) { std::ofstream(dir_ / relative) << "x"; }
  std::string inDir(const std::string& relative) const { return (dir_ / relative).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace kvx
