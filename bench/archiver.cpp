// A stand-in for the archiver, named by COMSPEC in ZIP=ON benchmarks: it
// takes "/C" and the command text "pkzip -m ARCHIVE FILE" and moves FILE
// into the folder ARCHIVE/ of the current one, as moving it into the
// archive would, without compressing anything. What a run pays for it is
// starting a program and waiting for it.
//
//   COMSPEC=.../kvx_bench_archiver kvx ...
#include <sys/stat.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string command = argv[2];
  const size_t blank = command.rfind(' ');
  if (blank == std::string::npos) return 2;
  const std::string file = command.substr(blank + 1);
  ::mkdir("ARCHIVE", 0777);
  if (std::rename(file.c_str(), ("ARCHIVE/" + file).c_str()) != 0) {
    std::perror(file.c_str());
    return 1;
  }
  return 0;
}
