/*
 * Captures what a program prints to a terminal by running it on the slave side of a
 * pseudo-terminal and reading the master side. The inputs are written first, then a forked child
 * prepares the terminal and starts the program, while the parent gathers the bytes, waits and
 * clears up. A set-up failure in the parent comes back as the returned text, not as an exception.
 */
#include "tests/support/terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace kvx::e2e {

std::string runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const Files& inputs, const std::string& locale) {
  char folderTemplate[] = "/tmp/kvx-tty-XXXXXX";
  const char* made = mkdtemp(folderTemplate);
  if (made == nullptr) return "mkdtemp failed";
  const std::string folder = made;
  for (const auto& [name, bytes] : inputs) {
    std::ofstream f(folder + "/" + name, std::ios::binary);
    f << bytes;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
  const std::string slaveName = ptsname(master);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // Opened in the child alone: a copy held by the parent would keep its read loop from ending.
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) _exit(122);
    termios raw{};
    tcgetattr(slave, &raw);
    // Without raw mode the terminal would turn each LF written into CR LF. It is set before
    // execv(), so it holds from the first byte.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    close(master);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(120);
    // LC_ALL outranks LANG and the other LC_ variables, so inherited settings cannot change the
    // outcome.
    setenv("LC_ALL", locale.c_str(), 1);
    alarm(60);
    execv(program.c_str(), argv.data());
    _exit(121);
  }
  // The terminal gives EIO once the program has ended and its side is
  // closed, after every byte written has been read.
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  for (const auto& [name, bytes] : inputs) unlink((folder + "/" + name).c_str());
  rmdir(folder.c_str());
  return shown;
}

}  // namespace kvx::e2e
