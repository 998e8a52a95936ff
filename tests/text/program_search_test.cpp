// The one lookup of a command's program word on PATH (its folders in order,
// ignoring case where the host's names keep it).
#include "text/program_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"

namespace kvx {
namespace {

class ProgramSearch : public ScratchFolderTest {
 protected:
  void program(const std::string& relative) {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative) << "#!/bin/sh\n";
    ::chmod(inDir(relative).c_str(), 0755);
  }
};

TEST_F(ProgramSearch, FoldersInOrder) {
  program("one/Render");
  program("two/RENDER");
  program("two/show");
  program("here");
  std::filesystem::create_directories(dir_ / "two/folder");
  touch("one/notes");  // not executable
  program("two/notes");
  const std::string path = inDir("one") + ":" + inDir("two");
  struct Case {
    const char* word;
    std::string path;
    std::string found;
  };
  for (const Case& c : {
           // An earlier folder's match ignoring case comes before a later
           // exact one.
           Case{"RENDER", path, inDir("one/Render")},
           Case{"notes", path, inDir("two/notes")},
           Case{"FOLDER", path, ""},
           Case{"", path, ""},
           // An empty entry is the current folder, wherever it stands.
           Case{"HERE", path + ":", "./here"},
           Case{"HERE", ":" + path, "./here"},
           Case{"HERE", path, ""},
       }) {
    EXPECT_EQ(findProgram(c.word, c.path), c.found) << c.word << " on " << c.path;
  }
}

}  // namespace
}  // namespace kvx
