// kvx: prepares the frame-by-frame rendering of an animation.
#include <new>
#include <string>

#include "driver/run.h"
#include "text/console.h"
#include "text/fault.h"
#include "text/guard.h"
#include "text/program_search.h"

int main(int argc, char** argv) {
  // Before anything is opened: descriptors 0 to 2, broken pipes, signals.
  kvx::prepareProcess();
  // With ZIP=ON the archiver is started by name: an installed kvx finds its
  // own after every outside one, whatever PATH the user has.
  kvx::addBundledFolderToPath();
  // The command tail: the program's arguments joined with single blanks.
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  kvx::Console console = kvx::Console::forStandardOutput();
  try {
    return kvx::runKvx(tail, console);
  } catch (const std::bad_alloc&) {
    // No room left for texts: the one fault the run cannot step past.
    console.lineEnd();
    console.write(kvx::faultMessage(kvx::Fault::outOfStringSpace));
    console.lineEnd();
    console.flush();
    return 255;
  }
}
