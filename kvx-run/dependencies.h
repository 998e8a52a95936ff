// The files a frame depends on, for its record: the --depends files and
// the files of the animation folder that its command names.
//
// The folder is listed once for the task (or its entries are handed over
// from the task's one listing, useEntries) and each file's bytes are
// digested once, a block at a time, so that a frame costs a lookup per command word
// whatever the folder holds, and a file of any size costs one buffer. The
// digests are kept under .kvx-run/digests/ by the file's stamp (size,
// modification time, which file it is), so that the next task or run reads
// a file again only once it changed: a 3 GB texture is read once for 999
// array tasks. A digest taken within a second of the file's last write is
// not trusted, since a write in the same tick of the file system's clock
// leaves the stamp as it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kvx-run/env.h"

namespace kvx::run {

// How close to a file's last write its digest may be taken and kept.
inline constexpr int64_t kRacyStampNanoseconds = 1000000000;

// A file a frame depends on, by its name in the animation folder.
struct Dependency {
  std::string name;
  uint64_t digest = 0;
  bool named = false;  // named by the command (else given with --depends)
  uint64_t size = 0;   // as it was when its bytes were read
  int64_t modified = 0;
  friend bool operator<(const Dependency& a, const Dependency& b) { return a.name < b.name; }
};

class Dependencies {
 public:
  explicit Dependencies(Env& env) : env_(env) {}
  // `given` are the --depends files, as host paths from the animation
  // folder. False with `error` set when one cannot be read.
  bool begin(const std::string& animationFolder, const std::vector<std::string>& given,
             std::string& error);
  // The --depends files, and the files that a word of `command` names, but
  // not `leaveOut` (the frame's own variable file and outputs). The words
  // are the shell's (quotes taken off, each command of a list or pipe with
  // its own program word left out); a word names a file as it stands, or
  // after an option letter (povray's "+Iorbit.pov"), or as the target of
  // an input redirection. A word with a "/" is a path from the folder (or
  // an absolute one), used as spelled; a plain name is the folder's entry
  // of that spelling, else the one that differs only in case. Sorted by
  // name.
  std::vector<Dependency> of(std::string_view command, const std::vector<std::string>& leaveOut);
  // The folder's entries (but the state folder) from a listing the task
  // took already, so that the folder is not listed again; before the first
  // of(), which lists it otherwise.
  void useEntries(const std::set<std::string>& names);

 private:
  void listOnce();
  // The dependency's name for a word, if the word names a regular file.
  std::optional<std::string> nameFor(std::string_view word);
  bool digestOf(const std::string& name, Dependency& dependency);
  // The digest kept in `cache` for the file's stamp (`key`), if it can be
  // trusted.
  std::optional<uint64_t> cachedDigest(const std::string& cache, const std::string& key,
                                       const std::string& name, int64_t modified);
  Env& env_;
  std::string folder_;
  bool listed_ = false;
  std::vector<Dependency> given_;
  std::set<std::string> exact_;                 // the folder's entries
  std::map<std::string, std::string> entries_;  // upper-case name to the folder's entry
  std::map<std::string, Dependency> digests_;   // entry to the digest of its bytes
};

}  // namespace kvx::run
