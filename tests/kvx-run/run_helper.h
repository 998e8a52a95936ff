// Runs kvx and kvx-run in scratch folders of the build tree.
//
// Each test gets its own animation folder, named after the test, where kvx
// makes the frame files and the batch file and kvx-run then renders them.
// Stand-in renderers are small shell scripts in a bin/ folder beside the
// animation folder, put first on PATH; TMPDIR is a tmp/ folder beside it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvx::run::test {

namespace fs = std::filesystem;

struct Ran {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + the signal that ended it
};

class Scene {
 public:
  // A fresh animation folder for the running test (`suffix` tells several
  // apart in one test), with an empty bin/ folder beside it.
  explicit Scene(const std::string& suffix = "");
  // Removes everything the scene made.
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const fs::path& folder() const { return folder_; }
  const fs::path& bin() const { return bin_; }
  // The folder the runs get as TMPDIR, where kvx-run makes its scratch
  // folders.
  const fs::path& tmp() const { return tmp_; }

  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool has(const std::string& name) const;
  // A stand-in program in bin/: a /bin/sh script with `body`.
  void program(const std::string& name, const std::string& body) const;

  // Writes ANIM.KVX (the lines with CR LF) and ANIM.000, and runs kvx on it;
  // with `archiver` the project's pkzip is on PATH, so ZIP=ON makes ANIM.ZIP.
  // The kvx console text.
  std::string makeAnimation(const std::vector<std::string>& control, const std::string& source,
                            bool archiver = false) const;

  // Runs kvx-run with `arguments` in the folder, bin/ first on PATH.
  Ran kvxRun(const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment = {}) const;
  // Starts it and returns at once; `finish` waits for it.
  pid_t startKvxRun(const std::vector<std::string>& arguments) const;
  Ran finish(pid_t pid) const;

  // Runs `command` through /bin/sh in the folder, bin/ first on PATH.
  Ran shell(const std::string& command) const;

  // The names in the folder (kvx-run's state folder left out), sorted.
  std::vector<std::string> entries() const;

 private:
  pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              bool archiverPath) const;

  fs::path base_;
  fs::path folder_;
  fs::path bin_;
  fs::path capture_;
  fs::path tmp_;
};

// The lines of a text (LF between them; a final LF ends the last).
std::vector<std::string> linesOf(const std::string& text);

// True when the program is on PATH.
bool installed(const std::string& program);

}  // namespace kvx::run::test
