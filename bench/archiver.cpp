// A stand-in for the archiver in ZIP=ON benchmarks: it moves the frame file
// into the folder ARCHIVE/ of the current one, as moving it into the
// archive would, without compressing anything, so that the figures are the
// run's own cost around the archiver. It is called either as the
// interpreter named by COMSPEC ("/C" and the command text "pkzip -m
// ARCHIVE FILE") or as pkzip itself through /bin/sh ("-m", ARCHIVE, FILE).
#include <sys/stat.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string file;
  if (argc == 3) {
    const std::string command = argv[2];
    const size_t blank = command.rfind(' ');
    if (blank == std::string::npos) return 2;
    file = command.substr(blank + 1);
  } else if (argc == 4) {
    file = argv[3];
  } else {
    return 2;
  }
  ::mkdir("ARCHIVE", 0777);
  if (std::rename(file.c_str(), ("ARCHIVE/" + file).c_str()) != 0) {
    std::perror(file.c_str());
    return 1;
  }
  return 0;
}
