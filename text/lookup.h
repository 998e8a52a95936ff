// Name lookups against the host, private to text/.
//
// FileTable is the one door to the host layer for the rest of the program;
// this header holds what it and the name rules share behind that door: the
// directory listings kept between lookups, and what a lookup saw on the
// host, so that opening need not look again.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/fault.h"
#include "text/files.h"
#include "text/host/host.h"

namespace kvx {

// Directory listings kept between name lookups, so that looking up many new
// names in one directory (a run's frame files) does not list it again for
// each, which would make a run quadratic in its frame count. A listing is
// used again only while the directory's modification time is unchanged,
// and an entry taken from it is confirmed on the host. The run's FileTable
// owns one.
struct ListingCache {
  struct Listing {
    std::string directory;
    host::ModifiedTime modified;
    std::multimap<std::string, std::string> entries;  // upper-cased name to name
  };
  std::vector<Listing> kept;
  // The working directory, asked for once per run: the program never
  // changes it.
  std::optional<std::string> workingDirectory;
};

// What the host's lookup found at a file's resolved path while resolving,
// when the resolution rests on it (both nullopt otherwise).
struct Lookup {
  std::optional<host::EntryType> type;
  std::optional<host::FileIdentity> identity;
  // Every part was found by the host's own lookup of its spelling (no
  // listing was needed), so that a later open of the same path that
  // succeeds reaches what resolving the name again would.
  bool direct = false;
  // The lookup of the file's own name found the cache's listing of its
  // folder current (or listed the folder afresh) just now, so that a
  // change of the program's own made right after it may keep the listing
  // without looking at the folder's time again.
  bool listingCurrent = false;
};

// resolveName with `cache`'s listings (none: every lookup lists afresh);
// `found`, when given, gets what the lookup saw.
Result<ResolvedName> resolveName(std::string_view name, Purpose purpose, ListingCache* cache,
                                 Lookup* found = nullptr);

// The program's own changes to a folder keep the cache's listing of it:
// listingCurrent, just before the change, drops a listing that something
// else has changed since it was taken and tells whether one is kept;
// listingChanged, just after, takes the folder's new time and enters the
// names the change added and removed (either may be empty).
bool listingCurrent(ListingCache* cache, const std::string& directory);
void listingChanged(ListingCache* cache, const std::string& directory, std::string_view added,
                    std::string_view removed);
// Around an outside program the run starts (the archiver): listings that
// are not current are dropped before it, and those kept are taken to be
// current after it, so that its changes do not make every later lookup
// list the folder again. An entry it removed is still confirmed on the
// host before use; one it created is not seen, which the run's lookups
// (its frame files) never need.
void forgetChangedListings(ListingCache& cache);
void stampListings(ListingCache& cache);

struct FileTable::Identity {
  std::optional<host::FileIdentity> value;
};

struct FileTable::Lookups {
  ListingCache listings;
  std::vector<host::FileIdentity> kept;
  // The last name opened for reading whose resolution rested on the host's
  // own lookups alone, and its path: opened again, that path is tried
  // first, since an open that succeeds there reaches what resolving the
  // name again would (the run's source file, opened at every frame).
  std::string directName;
  std::string directPath;
};

}  // namespace kvx
