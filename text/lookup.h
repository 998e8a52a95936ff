// Name lookups against the host, private to text/: what FileTable and the
// name rules share behind files.h (the directory listings kept between
// lookups, and what a lookup saw on the host, so that opening need not
// look again).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/fault.h"
#include "text/host/host.h"

namespace kvx {

// Declared in text/names.h, which defines what is declared here.
struct ResolvedName;
enum class Purpose;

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
// FileTable::acrossOutsideChange's two halves: before the outside program
// the listings that are not current are dropped, after it those kept are
// stamped current.
void forgetChangedListings(ListingCache& cache);
void stampListings(ListingCache& cache);

}  // namespace kvx
