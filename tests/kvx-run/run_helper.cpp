#include "tests/kvx-run/run_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/harness.h"

extern char** environ;

namespace kvx::run::test {

Scene::Scene(const std::string& suffix) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
  std::replace(name.begin(), name.end(), '/', '_');
  base_ = fs::path(KVX_RUN_SCRATCH_DIR) / name;
  support::removeTree(base_.string());
  folder_ = base_ / "anim";
  bin_ = base_ / "bin";
  capture_ = base_ / "capture";
  tmp_ = base_ / "tmp";
  fs::create_directories(folder_);
  fs::create_directories(tmp_);
  fs::create_directories(bin_);
  fs::create_directories(capture_);
}

Scene::~Scene() { support::removeTree(base_.string()); }

void Scene::write(const std::string& name, const std::string& bytes) const {
  fs::create_directories((folder_ / name).parent_path());
  std::ofstream(folder_ / name, std::ios::binary) << bytes;
}

// A missing file reads as empty text, which callers use to poll for a file or to see that nothing
// was logged. An absolute `name` replaces the folder in the join.
std::string Scene::read(const std::string& name) const {
  std::ifstream in(folder_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Scene::has(const std::string& name) const {
  std::error_code ignored;
  // Looks at the entry itself without following it, so a dangling link counts as present.
  return fs::exists(fs::symlink_status(folder_ / name, ignored));
}

void Scene::program(const std::string& name, const std::string& body) const {
  const fs::path path = bin_ / name;
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::string Scene::makeAnimation(const std::vector<std::string>& control,
                                 const std::string& source, bool archiver) const {
  std::string text;
  for (const std::string& line : control) text += line + "\r\n";
  write("ANIM.KVX", text);
  write("ANIM.000", source);
  const Ran made = finish(start({KVX_BINARY, "anim"}, {}, archiver));
  // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_NE(made.out.find("KVX run complete."), std::string::npos) << made.out;
  return made.out;
}

Ran Scene::kvxRun(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment) const {
  std::vector<std::string> argv = {KVX_RUN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return finish(start(argv, environment, false));
}

pid_t Scene::startKvxRun(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {KVX_RUN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return start(argv, {}, false);
}

Ran Scene::shell(const std::string& command) const {
  return finish(start({"/bin/sh", "-c", command}, {}, false));
}

pid_t Scene::start(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, bool archiverPath) const {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("COMSPEC=", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0) continue;
    if (entry.rfind("PATH=", 0) == 0) {
      std::string front = bin_.string() + ":";
      if (archiverPath) front += std::string(KVX_CONTRIB_DIR) + ":";
      entry = "PATH=" + front + entry.substr(5);
    }
    env.push_back(entry);
  }
  env.push_back("TMPDIR=" + tmp_.string());
  env.insert(env.end(), environment.begin(), environment.end());
  return e2e::startProgram({argv, env, folder_.string(), capture_.string(), 120});
}

Ran Scene::finish(pid_t pid) const {
  e2e::Finished finished = e2e::finishProgram(pid, capture_.string());
  return {std::move(finished.out), std::move(finished.err), finished.status};
}

std::vector<std::string> Scene::entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder_)) {
    const std::string name = e.path().filename().string();
    if (name != ".kvx-run") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "2\n4\n" gives two lines and empty text none; a CR before the LF stays in the line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace kvx::run::test
