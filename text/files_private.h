// FileTable's private parts, private to its own files (files.cpp and
// same_file.cpp): files.h names them only, so that its users see no host
// type.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/files.h"
#include "text/host/host.h"
#include "text/lookup.h"

namespace kvx {

struct FileTable::Identity {
  std::optional<host::FileIdentity> value;
};

struct FileTable::Lookups {
  ListingCache listings;
  std::vector<host::FileIdentity> kept;
  // The outputs written with Lock::exclusive that this run holds until it
  // ends, each by a handle of its own (host::holdLock), newest last.
  struct Held {
    host::FileIdentity identity;
    host::Handle handle = host::kNoHandle;
    std::string path;
  };
  std::vector<Held> held;
  // The last name opened for reading whose resolution rested on the host's
  // own lookups alone, and its path: opened again, that path is tried
  // first, since an open that succeeds there reaches what resolving the
  // name again would (the run's source file, opened at every frame).
  std::string directName;
  std::string directPath;
};

}  // namespace kvx
