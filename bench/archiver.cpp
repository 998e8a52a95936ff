// A stand-in archiver for the ZIP=ON benchmark: "pkzip -m ARCHIVE FILE"
// removes FILE, as moving it into the archive would, and does nothing else,
// so that the figure is the run's own cost around the archiver.
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  return ::unlink(argv[3]) == 0 ? 0 : 1;
}
