// Channels: the program's open files, and the rules for naming them.
//
// A channel (1 to 255) holds one open file, for reading or for writing,
// through a buffer. Names are DOS-style: "\" and "/" separate parts, each
// part is upper-cased and brought to the 8.3 form, and some characters are
// refused. Each part is looked up in its host directory ignoring ASCII case.
// The same file may not be open twice when either open is for writing; the
// test compares resolved host paths and file identities, so that no link or
// other spelling gets around it, and no open for writing touches a file the
// table keeps (the run's inputs). Every operation returns its fault instead
// of failing loudly; the caller traps it. This header is the rest of the
// program's door to the host's files: host paths stay strings here, and
// handles, identities and folder listings stay behind it in text/.
//
// Outputs are written in one of two ways. openForWriting writes in place:
// the file is cut only once its identity has passed the checks, and commit
// marks what is whole, to which a failed write cuts the file back.
// openForReplacing writes a new file beside the old one, without a name
// where the host allows it and under a temporary name otherwise, which
// commit puts in place, so that the file is whole or absent; it also takes
// the upper-case 8.3 name in place of an entry that differs from it only in
// case.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/fault.h"
#include "text/names.h"

namespace kvx {

class Console;

enum class ChannelMode { closed, reading, writing };

// Whether an output written in place is held against other processes while
// it is open: with `exclusive` the open takes an exclusive lock on the file
// before a byte of it is cut, and is "Permission denied" when another
// process holds one. The system releases it however the run ends.
enum class Lock { none, exclusive };

// A file's stamp: which file it is (device and inode), its size and its
// modification and change times to the nanosecond, as one look gives them.
struct FileStamp {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A change time this close to the moment the bytes were read, or later,
// may hide a change made in the same tick of the file system's clock.
constexpr int64_t kRacyStampWindow = 20'000'000;  // nanoseconds
// The same on a file system whose stamps have whole seconds (their
// nanoseconds are zero: ext4 with 128-byte inodes, ext2 and ext3, many NFS
// servers), whose clock ticks once a second, or once in 2 s (FAT).
constexpr int64_t kCoarseStampWindow = 2'000'000'000;  // nanoseconds

// The window for `stamp`: kCoarseStampWindow when both its times have
// whole seconds, kRacyStampWindow otherwise.
int64_t racyWindow(const FileStamp& stamp);

// Whether a file whose stamp was `kept` when its bytes were read, finished
// at `readAt` (FileTable::clock()), holds the same bytes now that its stamp
// is `now`: equal stamps mean equal bytes, unless the kept change time lies
// within racyWindow(kept) of `readAt` or after it. Only a write through a
// shared memory mapping can change the bytes without moving the stamp.
bool sameBytes(const FileStamp& kept, int64_t readAt, const FileStamp& now);

// Which bytes end a line that is read. With `carriageReturn` a CR ends a
// line and a LF is an ordinary byte (the rule for templates, whose bytes are
// copied into frame files). With `carriageReturnOrLineFeed` a LF not right
// after a CR ends a line as well, so that files written with CR LF, CR or LF
// line ends all read as their lines (the rule for control files).
enum class LineEnds { carriageReturn, carriageReturnOrLineFeed };

class FileTable {
 public:
  static constexpr int kChannels = 255;

  // `console` receives what is written to the SCRN: and CONS: devices.
  explicit FileTable(Console& console);
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  Status openForReading(std::string_view name, int channel);
  Status openForWriting(std::string_view name, int channel, Lock lock = Lock::none);
  // An existing file that may not be written (read-only) is refused as it
  // would be by openForWriting; a folder's entry that is no regular file (a
  // device) is written in place. With Lock::exclusive the new file is held
  // from its creation until the table ends, by a lock the system releases
  // however the run ends, and a file at
  // the name that another process holds is "Permission denied": here,
  // before a byte is written, or at the commit when it took the name
  // meanwhile. The file at the name is held from here to the commit, so
  // that no other run can take it in between. A file this table holds
  // already is its own to replace.
  Status openForReplacing(std::string_view name, int channel, Lock lock = Lock::none);
  // Lets go of the newest held output when its name no longer reaches it
  // (the archiver moved it away), so that its disk space is freed.
  void releaseIfMoved();

  // Whether openForWriting (`how` inPlace) or openForReplacing of `name`
  // on a free channel would succeed now, by the same steps, with nothing
  // created, renamed, cut or locked: the step that would change the folder
  // is told by the permission it needs (to write the file, or its folder),
  // and a device is taken to accept the open. kvx-check foresees the run's
  // opens by it.
  enum class Open { inPlace, replacing };
  Status mayOpen(std::string_view name, Open how);

  // No open for writing may reach the file open on `channel` from now on,
  // however it is named.
  void keepOpenFile(int channel);
  // Keeps the file that `name` names for reading, when there is one.
  void keepFile(std::string_view name);

  // From now on the channel, open for reading and not yet read, reads
  // `text` in place of its file's bytes (an editor's text of the file, not
  // yet saved), by every rule a read of the file follows; the file stays
  // open and kept as it was.
  void readFromText(int channel, std::string text);

  // Reads the next line into `line` (its old content is replaced). A CR ends
  // a line and a LF right after it is consumed; a LF alone is kept, and so
  // is a CR that directly follows a kept LF in the file (a NUL between them
  // breaks the pair); NUL bytes are dropped; Ctrl-Z or the physical end ends
  // the data. Lines of any length are read whole. Reading when nothing is
  // left, or from a channel open for writing, is "Input past end of file".
  // With LineEnds::carriageReturnOrLineFeed a LF not right after a CR ends
  // the line too; the other rules stay.
  Status readLine(int channel, std::string& line,
                  LineEnds ends = LineEnds::carriageReturn);
  // Whether the line readLine last read on `channel` ended with a line end
  // of its own: false for a last line that the end of the data ends.
  bool lineEnded(int channel) const;
  Result<bool> atEndOfFile(int channel);

  // A write that fails ("Disk full", "Device I/O error") leaves the file
  // as at the last commit (a replacing output: none at all) and the
  // channel failed: later writes and the commit give the same fault. Writing
  // to a channel open for reading is "Bad file mode".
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

  // The next bytes of the file open for reading on `channel`, as they
  // stand in the file, consumed; empty at its physical end. The caller
  // applies the end of the data at a Ctrl-Z, so that bytes it compares
  // with others it knows need no scan of their own. The view lasts until
  // the channel's next operation.
  Result<std::string_view> readBytes(int channel);

  // Hands what was written to the file: in place, everything written so
  // far is now whole; a replacing output is closed and renamed into place.
  // Gives the fault of a write that failed, before or now.
  Status commit(int channel);
  // Closes without committing: a replacing output's file is removed and an
  // in-place one cut back to its last commit.
  void abandon(int channel);
  // Commits an output and closes the channel, giving the fault of a write
  // or of the close itself.
  Status finish(int channel);
  // The same for a caller that need not know (a file read, a run that
  // ends anyway).
  void close(int channel);
  // Closes every channel as the run ends, however it ends (an untrapped
  // fault among the ways): what was not committed is abandoned, so no
  // output is left with half of what was being written.
  void closeAll();

  // Runs an outside program that may change folders (the archiver): the
  // listings kept are checked before it and taken to be current after it,
  // so that its changes do not make every later lookup list the folder
  // again. An entry it removed is still confirmed on the host before use;
  // one it created is not seen, which the run's lookups (its frame files)
  // never need.
  template <class Step>
  auto acrossOutsideChange(Step step) {
    beforeOutsideChange();
    auto result = step();
    afterOutsideChange();
    return result;
  }

  // The stamp of the file open for reading on `channel`, taken when it was
  // opened; nullopt where the host gives none.
  std::optional<FileStamp> stamp(int channel) const;
  // The stamp of the file that opening `name` for reading would reach, by
  // one look and no open, when the name's last open for reading rested on
  // the host's own spelling of every part (so that an open there reaches
  // what resolving the name again would); nullopt otherwise, or when
  // nothing is there.
  std::optional<FileStamp> stampOf(std::string_view name);
  // The host's clock, in the nanoseconds of the change times.
  static int64_t clock();

  ChannelMode mode(int channel) const;
  // The host folder of the file open on `channel` (empty if none).
  std::string folderOf(int channel) const;
  // The resolved host path of the file open on `channel` (empty if none).
  const std::string& hostPath(int channel) const;

  // resolveName with this table's listings.
  Result<ResolvedName> resolve(std::string_view name, Purpose purpose);

  // True when `name` resolves to an existing file that is the file at
  // `hostPath` on disk, by whatever path or link either is reached.
  bool namesSameFile(std::string_view name, const std::string& hostPath, Purpose purpose);

 private:
  friend class SameFileTest;  // resolves with the table's listings
  struct Channel;
  struct Lookups;   // the listings kept and the identities of the run's inputs
  struct Identity;  // a host file identity, when one is known
  void beforeOutsideChange();
  void afterOutsideChange();
  Status open(std::string_view name, int channel, ChannelMode mode, Lock lock = Lock::none);
  // The channel if it is open, nullptr otherwise (or outside 1 to 255).
  Channel* openChannel(int channel);
  const Channel* openChannel(int channel) const;
  // Whether opening the file at `hostPath` (of `identity`, when known)
  // would open a file twice against the rules or write to a kept file.
  bool conflicts(const std::string& hostPath, Purpose purpose, const Identity& identity) const;
  // With `probe` set, the steps stop where a change would begin and give
  // what that change needs (mayOpen).
  Status openInPlace(const ResolvedName& resolved, int channel, Lock lock = Lock::none,
                     bool probe = false);
  Status replacingOpen(std::string_view name, int channel, bool probe, Lock lock = Lock::none);
  void prepareChannel(int channel, ChannelMode mode);
  Status fail(Channel& c, Status fault);
  enum class EndOfData : uint8_t { atCtrlZ, leftToCaller };
  Status fill(Channel& c, EndOfData end = EndOfData::atCtrlZ);
  static size_t takeText(Channel& c);
  void findNul(Channel& c);
  Status readLineEndingAtEither(Channel& c, std::string& line);
  Status flush(Channel& c);
  void release(Channel& c);
  // Closes a replacing channel's holds, or keeps the new file's among the
  // table's own once it is in place.
  void letGo(Channel& c);
  void keepHold(Channel& c);
  // Holds the file at `path`, which the lookup found as `seen`, until the
  // commit; "Permission denied" when another process holds it.
  Status holdReplaced(Channel& c, const std::string& path, const Identity& seen);

  Console& console_;
  std::array<std::unique_ptr<Channel>, kChannels + 1> channels_;
  std::unique_ptr<Lookups> lookups_;
};

// Tells whether names reach one file (the run's variable file, which no
// other file of the run may be): by the same resolved path, by the same
// path once links are followed (a linked folder, a link to the file), or
// as the same file on disk (a hard link). Names in one folder (a run's
// frame files) have the folder's links followed once, not once per name.
class SameFileTest {
 public:
  // The file that `name`, resolved for writing by `files`, names.
  SameFileTest(FileTable& files, std::string_view name);
  ~SameFileTest();
  // Whether `name` resolved to a file; nothing reaches one that did not.
  bool named() const { return !path_.empty(); }
  bool reachedBy(std::string_view name, Purpose purpose);

 private:
  // `absent`: the lookup found no entry of that name at all.
  bool matches(const std::string& path, bool absent);
  std::string canonicalOf(const std::string& path, bool absent);

  FileTable& files_;
  std::string path_;       // resolved host path
  std::unique_ptr<FileTable::Identity> identity_;  // on disk, when the file exists
  std::string canonical_;  // links followed
  bool hardLinked_ = false;
  std::string folder_;  // the last folder looked at, and its canonical form
  std::string folderCanonical_;
  bool folderSeen_ = false;
};

}  // namespace kvx
