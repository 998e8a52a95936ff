// Channels: the program's open files, and the rules for naming them.
//
// A channel (1 to 255) holds one open file, for reading or for writing,
// through a buffer. Names are DOS-style: "\" and "/" separate parts, each
// part is upper-cased and brought to the 8.3 form, and some characters are
// refused. Each part is looked up in its host directory ignoring ASCII case.
// The same file may not be open twice when either open is for writing; the
// test compares resolved host paths. Every operation returns its fault
// instead of failing loudly; the caller traps it.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/fault.h"
#include "text/host/host.h"

namespace kvx {

class Console;

// What a DOS-style name resolves to on this host.
struct ResolvedName {
  enum class Kind { file, consoleDevice, keyboardDevice };
  Kind kind = Kind::file;
  std::string hostPath;  // for a file: the absolute host path
};

// Directory listings kept between name lookups, so that looking up many new
// names in one directory (a run's frame files) does not list it again for
// each, which would make a run quadratic in its frame count. A listing is
// used again only while the directory's modification time is unchanged,
// and an entry taken from it is confirmed on the host. The run's FileTable
// owns one.
struct ListingCache {
  struct Listing {
    std::string directory;
    std::filesystem::file_time_type modified;
    std::multimap<std::string, std::string> entries;  // upper-cased name to name
  };
  std::vector<Listing> kept;
};

// Resolves `name` by the naming rules; `forWriting` decides whether a final
// part that no host entry matches gets its upper-case 8.3 name (writing) or
// is "File not found" (reading). Without a cache every lookup lists afresh.
Result<ResolvedName> resolveName(std::string_view name, bool forWriting,
                                 ListingCache* cache = nullptr);

// Creates the file at `hostPath` (a path from resolveName), replacing any
// file of that name, and keeps the cache's listing of its directory up to
// date.
Result<host::Handle> createFile(const std::string& hostPath, ListingCache* cache = nullptr);

// Brings one name part to the 8.3 form ("ABCDEFGHIJ" gives "ABCDEFGH.IJ");
// the fault is "Bad file name" for a part the rules refuse.
Result<std::string> shortenPart(std::string_view part);

enum class ChannelMode { closed, reading, writing };

class FileTable {
 public:
  static constexpr int kChannels = 255;

  // `console` receives what is written to the SCRN: and CONS: devices.
  explicit FileTable(Console& console);
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  Status openForReading(std::string_view name, int channel);
  Status openForWriting(std::string_view name, int channel);

  // Reads the next line into `line` (its old content is replaced). A CR ends
  // a line and a LF right after it is consumed; a LF alone is kept, and so
  // is a CR that directly follows a kept LF in the file (a NUL between them
  // breaks the pair); NUL bytes are dropped; Ctrl-Z or the physical end ends
  // the data. Lines of any length are read whole. Reading when nothing is
  // left, or from a channel open for writing, is "Input past end of file".
  Status readLine(int channel, std::string& line);
  Result<bool> atEndOfFile(int channel);

  // A write the disk cannot take in full is "Disk full" and closes the file
  // with what had reached it; later writes to the channel fail as "Bad file
  // name or number". Writing to a channel open for reading is "Bad file
  // mode".
  Status writeText(int channel, std::string_view text);
  Status writeLineEnd(int channel);

  // Copies lines from `from` to `to`, each followed by a line end, exactly
  // as readLine, writeText and writeLineEnd would, for as long as the next
  // line lies whole in the read buffer, fits in the write buffer, holds no
  // byte that `stops` marks and ends like most lines do (a CR, not after a
  // LF, and no NUL in it). `onlyStop` is the one byte `stops` marks, or -1.
  // Returns the number of lines copied; the line it stops at is left to be
  // read, and a channel in any other state copies nothing.
  size_t copyPlainLines(int from, int to, const std::array<bool, 256>& stops, int onlyStop);

  // The next bytes of the data of the file open for reading on `channel`,
  // as they stand in the file (the data ends at a Ctrl-Z or the physical
  // end), consumed; empty at the end of the data. The view lasts until the
  // channel's next operation.
  Result<std::string_view> readData(int channel);

  void close(int channel);
  void closeAll();

  ChannelMode mode(int channel) const;
  // The resolved host path of the file open on `channel` (empty if none).
  const std::string& hostPath(int channel) const;

  // resolveName with this table's listings.
  Result<ResolvedName> resolve(std::string_view name, bool forWriting) {
    return resolveName(name, forWriting, &listings_);
  }

 private:
  struct Channel;
  Status open(std::string_view name, int channel, ChannelMode mode);
  // The channel if it is open, nullptr otherwise (or outside 1 to 255).
  Channel* openChannel(int channel);
  const Channel* openChannel(int channel) const;
  bool conflicts(const std::string& hostPath, bool forWriting) const;
  Status fill(Channel& c);
  Status flush(Channel& c);
  void release(Channel& c);

  Console& console_;
  std::array<std::unique_ptr<Channel>, kChannels + 1> channels_;
  ListingCache listings_;
};

}  // namespace kvx
