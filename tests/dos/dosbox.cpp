#include "tests/dos/dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace kvx::dos {
namespace {

namespace fs = std::filesystem;

// The output file on C:; the name must be 8.3.
constexpr const char* kOutputName = "DOSOUT.TXT";

// A machine with no sound, no joystick, no serial ports and a fixed speed,
// so that a run does the same on every host; the autoexec stays empty, the
// command comes from the command line.
constexpr const char* kConfig =
    "[sdl]\n"
    "fullscreen=false\n"
    "output=surface\n"
    "autolock=false\n"
    "[dosbox]\n"
    "machine=svga_s3\n"
    "memsize=16\n"
    "[cpu]\n"
    "core=normal\n"
    "cycles=fixed 20000\n"
    "[mixer]\n"
    "nosound=true\n"
    "[midi]\n"
    "mpu401=none\n"
    "mididevice=none\n"
    "[sblaster]\n"
    "sbtype=none\n"
    "[gus]\n"
    "gus=false\n"
    "[speaker]\n"
    "pcspeaker=false\n"
    "tandy=off\n"
    "disney=false\n"
    "[joystick]\n"
    "joysticktype=none\n"
    "[serial]\n"
    "serial1=disabled\n"
    "serial2=disabled\n"
    "[ipx]\n"
    "ipx=false\n"
    "[autoexec]\n";

using support::readFile;
using support::writeFile;

// The environment for DOSBox: no window, no sound device, and a HOME of its
// own, where it keeps its settings folder.
std::vector<std::string> dosboxEnvironment(const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("SDL_", 0) == 0 ||
        entry.rfind("DISPLAY=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

// Waits for `child` until the deadline; kills it past that. True when it
// ended on its own.
bool waitOrKill(pid_t child, int timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return false;
}

}  // namespace

std::string findDosbox() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/dosbox";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

DosOutcome runInDos(const std::string& dosbox, const e2e::Files& drive,
                    const std::string& commandLine, int timeoutSeconds) {
  const fs::path root = support::makeScratchFolder("kvx-dos-");
  const fs::path driveC = root / "c";
  const fs::path home = root / "home";
  fs::create_directories(driveC);
  fs::create_directories(home);
  for (const auto& [name, bytes] : drive) {
    fs::create_directories((driveC / name).parent_path());
    writeFile(driveC / name, bytes);
  }
  writeFile(home / "dosbox.conf", kConfig);

  std::vector<std::string> args = {dosbox,
                                   "-conf", (home / "dosbox.conf").string(),
                                   "-c", "mount c " + driveC.string(),
                                   "-c", "c:",
                                   "-c", commandLine + " > " + kOutputName,
                                   "-c", "exit"};
  std::vector<std::string> env = dosboxEnvironment(home);
  const std::string logPath = (home / "dosbox.log").string();

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  DosOutcome outcome;
  outcome.finished = waitOrKill(child, timeoutSeconds);
  outcome.output = readFile(driveC / kOutputName);
  outcome.log = readFile(logPath);
  support::removeTree(root.string());
  return outcome;
}

}  // namespace kvx::dos
