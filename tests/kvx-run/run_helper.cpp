#include "tests/kvx-run/run_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/files.h"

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

std::string Scene::read(const std::string& name) const {
  std::ifstream in(folder_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Scene::has(const std::string& name) const {
  std::error_code ignored;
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
  // Each run's output goes to files of its own process number, since a case
  // may run several at once and one shared file would mix their bytes.
  const std::string capture = capture_.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    char out[4096];
    char err[4096];
    std::snprintf(out, sizeof out, "%s/out.%ld", capture.c_str(), static_cast<long>(::getpid()));
    std::snprintf(err, sizeof err, "%s/err.%ld", capture.c_str(), static_cast<long>(::getpid()));
    ::dup2(::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (::chdir(folder_.c_str()) != 0) ::_exit(120);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::alarm(120);  // a run that hangs is killed rather than stalling the suite
    ::execve(args[0], args.data(), envp.data());
    ::_exit(121);
  }
  return pid;
}

Ran Scene::finish(pid_t pid) const {
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto slurp = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  const fs::path out = capture_ / ("out." + std::to_string(pid));
  const fs::path err = capture_ / ("err." + std::to_string(pid));
  ran.out = slurp(out);
  ran.err = slurp(err);
  std::error_code ignored;
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  return ran;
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
