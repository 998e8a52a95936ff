// Stands in for the archiver pair in the Windows batch check, built as both
// PKZIP.EXE and PKUNZIP.EXE. "-m ARCHIVE FILE..." moves each FILE into the
// folder ARCHIVE (".ZIP" added when it has no extension) under its own
// name, without its folders, "-o ARCHIVE FILE..." copies the entry of each
// FILE's own name back to FILE, replacing a file of the same name. Every call
// appends its arguments as one line to ARCHIVER.LOG.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  if (FILE* log = std::fopen("ARCHIVER.LOG", "ab")) {
    for (int i = 1; i < argc; ++i) std::fprintf(log, i > 1 ? " %s" : "%s", argv[i]);
    std::fprintf(log, "\r\n");
    std::fclose(log);
  }
  std::string archive = argv[2];
  const size_t lastPart = archive.find_last_of("\\/:");
  if (archive.find('.', lastPart == std::string::npos ? 0 : lastPart + 1) == std::string::npos) {
    archive += ".ZIP";
  }
  const bool store = std::strcmp(argv[1], "-m") == 0;
  if (store) CreateDirectoryA(archive.c_str(), nullptr);
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    // An entry holds the file's own name, without its folders.
    const std::string name = argv[i];
    const size_t own = name.find_last_of("\\/:");
    const std::string stored =
        archive + "\\" + (own == std::string::npos ? name : name.substr(own + 1));
    const BOOL done = store ? MoveFileExA(argv[i], stored.c_str(), MOVEFILE_REPLACE_EXISTING)
                            : CopyFileA(stored.c_str(), argv[i], FALSE);
    if (!done) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
