// kvx: prepares the frame-by-frame rendering of an animation.
#include <cstdio>
#include <new>
#include <string>

#include "driver/command_line.h"
#include "driver/run.h"
#include "text/console.h"
#include "text/fault.h"
#include "text/guard.h"
#include "text/program_search.h"
#include "text/version.h"

namespace {

// --help and --version: standard output, checked as every write is.
int printText(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fputs("kvx: write error\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: descriptors 0 to 2, broken pipes, signals.
  kvx::prepareProcess();
  // With ZIP=ON the archiver is started by name: an installed kvx finds its
  // own after every outside one, whatever PATH the user has.
  kvx::addBundledFolderToPath();
  const kvx::CommandLine line = kvx::readCommandLine(argc, argv);
  switch (line.action) {
    case kvx::CommandLine::Action::help:
      return printText(kvx::kHelpText);
    case kvx::CommandLine::Action::version:
      return printText(kvx::versionText("kvx"));
    case kvx::CommandLine::Action::usageError:
      std::fprintf(stderr, "kvx: %s\nTry 'kvx --help' for more information.\n", line.error.c_str());
      return 2;
    case kvx::CommandLine::Action::run:
      break;
  }
  kvx::Console console = kvx::Console::forStandardOutput();
  if (line.quiet) console.leaveOutProgress();
  try {
    return kvx::runKvx(line.tail, console, line.quiet ? kvx::Banner::leftOut : kvx::Banner::shown,
                       kvx::Hints{line.hints});
  } catch (const std::bad_alloc&) {
    // No room left for texts: the one fault the run cannot step past.
    console.lineEnd();
    console.write(kvx::faultMessage(kvx::Fault::outOfStringSpace));
    console.lineEnd();
    console.flush();
    return 255;
  }
}
