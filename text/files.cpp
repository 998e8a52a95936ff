// Channels and their buffers.
//
// Each open channel owns a 64 KiB buffer, kept when the channel is closed so
// that the run's many opens of the same channels do not allocate again.
// Reading scans the buffer for the next CR with memchr and appends whole
// runs of bytes to the caller's line; the place of the buffer's next NUL is
// kept, so that the usual line (no NUL, a CR that ends it) is taken in one
// copy. Writing copies into the buffer and hands it to the host when it
// cannot take more. Outputs that replace their file keep the new file
// under a temporary name beside it until their commit.
#include "text/files.h"

#include <cstring>
#include <optional>

#include "text/console.h"
#include "text/files_private.h"
#include "text/host/host.h"
#include "text/lookup.h"
#include "text/strings.h"

namespace kvx {
namespace {

std::string joinName(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != host::kSeparator) path += host::kSeparator;
  path.append(name);
  return path;
}

std::string_view lastName(std::string_view path) {
  const size_t slash = path.rfind(host::kSeparator);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = 26;  // Ctrl-Z

}  // namespace

struct FileTable::Channel {
  enum class Target { file, console, keyboard };

  ChannelMode mode = ChannelMode::closed;
  Target target = Target::file;
  host::Handle handle = host::kNoHandle;
  std::string hostPath;
  std::unique_ptr<char[]> buffer;
  // Reading: bytes [position, end) of the buffer are still to be read.
  // Writing: the buffer holds `position` bytes not yet handed to the host.
  size_t position = 0;
  size_t end = 0;
  // Reading: nothing follows `end`, because the physical end or a Ctrl-Z
  // was reached.
  bool dataEnded = false;
  // Reading: whether the last line read ended with a line end of its own.
  bool lineEnded = true;
  // Reading, while not below `position`: the first NUL at or after
  // `position`, or `end` when there is none.
  size_t nul = 0;
  // Whether `nul` has been found for the buffer's bytes: only line reads
  // need it, so a fill leaves it to the first of them.
  bool nulKnown = false;
  std::optional<host::FileIdentity> identity;
  // Reading: the text read in place of the file's bytes (readFromText),
  // and how much of it the buffer has taken.
  std::optional<std::string> text;
  size_t textTaken = 0;
  // Writing: the fault of a write that failed, after which nothing more
  // reaches the file.
  Fault failed = Fault::none;
  // Writing in place: bytes handed to the host since the open, and how many
  // of them the last commit made whole.
  uint64_t handedOver = 0;
  uint64_t committed = 0;
  // Replacing: the file being written (no temporaryPath: it has no name),
  // the name commit gives it, whether a file had that name when it was
  // opened, and an entry that differs from that name only in case, which
  // commit removes.
  bool replacing = false;
  bool replacesFile = false;
  // Replacing without a name: the lookup of the name found the folder's
  // listing current, which counts as the look before the naming.
  bool listingLooked = false;
  std::string folder;
  std::string temporaryPath;
  std::string stalePath;
  // Replacing with Lock::exclusive: the new file's hold, and the hold of
  // the file at its name until the new one takes its place (or which of
  // the table's own holds that file is).
  bool holds = false;
  host::Handle newHold = host::kNoHandle;
  host::Handle oldHold = host::kNoHandle;
  std::optional<host::FileIdentity> ownOld;
};

FileTable::FileTable(Console& console)
    : console_(console), lookups_(std::make_unique<Lookups>()) {}

FileTable::~FileTable() {
  closeAll();
  for (const Lookups::Held& held : lookups_->held) (void)host::closeHandle(held.handle);
}

void FileTable::releaseIfMoved() {
  std::vector<Lookups::Held>& held = lookups_->held;
  if (held.empty()) return;
  const std::optional<host::FileIdentity> there = host::identityOf(held.back().path);
  if (there && *there == held.back().identity) return;
  (void)host::closeHandle(held.back().handle);
  held.pop_back();
}

Status FileTable::holdReplaced(Channel& c, const std::string& path, const Identity& seen) {
  std::optional<host::FileIdentity> expected = seen.value;
  if (!expected) expected = host::identityOf(path);
  // The file is locked on an open of its own, and must then still be the
  // one at the name: one that another run has just put there is looked at
  // anew. What cannot be opened (no read permission, gone) holds nothing
  // that another run wrote.
  for (int attempt = 0; attempt < 8; ++attempt) {
    for (const Lookups::Held& held : lookups_->held) {
      if (expected && held.identity == *expected) {
        c.ownOld = held.identity;  // the table's own, replaced at the commit
        return Status::success();
      }
    }
    bool moved = false;
    const Result<host::Handle> held = host::holdFileAt(path, expected, moved);
    if (!held.ok()) return held.fault();
    if (!moved) {
      c.oldHold = held.value();
      return Status::success();
    }
    expected = host::identityOf(path);
    if (!expected) return Status::success();
  }
  return Status::success();
}

FileTable::Channel* FileTable::openChannel(int channel) {
  if (channel < 1 || channel > kChannels) return nullptr;
  Channel* c = channels_[channel].get();
  return (c != nullptr && c->mode != ChannelMode::closed) ? c : nullptr;
}

const FileTable::Channel* FileTable::openChannel(int channel) const {
  return const_cast<FileTable*>(this)->openChannel(channel);
}

ChannelMode FileTable::mode(int channel) const {
  const Channel* c = openChannel(channel);
  return c != nullptr ? c->mode : ChannelMode::closed;
}

std::string FileTable::folderOf(int channel) const {
  const Channel* c = openChannel(channel);
  if (c == nullptr || c->target != Channel::Target::file) return {};
  if (!c->folder.empty()) return c->folder;
  const size_t slash = c->hostPath.rfind(host::kSeparator);
  return slash == std::string::npos ? std::string() : c->hostPath.substr(0, slash + 1);
}

const std::string& FileTable::hostPath(int channel) const {
  static const std::string kNone;
  const Channel* c = openChannel(channel);
  return c != nullptr ? c->hostPath : kNone;
}

bool FileTable::conflicts(const std::string& hostPath, Purpose purpose,
                          const Identity& known) const {
  const bool forWriting = purpose == Purpose::writing;
  const std::optional<host::FileIdentity>& identity = known.value;
  if (forWriting && identity) {
    for (const host::FileIdentity& kept : lookups_->kept) {
      if (kept == *identity) return true;
    }
  }
  for (int i = 1; i <= kChannels; ++i) {
    const Channel* c = openChannel(i);
    if (c == nullptr || c->target != Channel::Target::file) continue;
    const bool same = host::samePath(c->hostPath, hostPath) ||
                      (identity && c->identity && *identity == *c->identity);
    if (!same) continue;
    if (forWriting || c->mode == ChannelMode::writing) return true;
  }
  return false;
}

void FileTable::keepOpenFile(int channel) {
  const Channel* c = openChannel(channel);
  if (c != nullptr && c->identity) lookups_->kept.push_back(*c->identity);
}

void FileTable::keepFile(std::string_view name) {
  Result<ResolvedName> resolved = resolve(name, Purpose::reading);
  if (!resolved.ok() || resolved.value().kind != ResolvedName::Kind::file) return;
  if (std::optional<host::FileIdentity> identity = host::identityOf(resolved.value().hostPath)) {
    lookups_->kept.push_back(*identity);
  }
}

Result<ResolvedName> FileTable::resolve(std::string_view name, Purpose purpose) {
  return resolveName(name, purpose, &lookups_->listings);
}

void FileTable::beforeOutsideChange() { forgetChangedListings(lookups_->listings); }

void FileTable::afterOutsideChange() { stampListings(lookups_->listings); }

Status FileTable::openForReading(std::string_view name, int channel) {
  return open(name, channel, ChannelMode::reading);
}

Status FileTable::openForWriting(std::string_view name, int channel, Lock lock) {
  return open(name, channel, ChannelMode::writing, lock);
}

// A channel made ready for a new file.
void FileTable::prepareChannel(int channel, ChannelMode mode) {
  std::unique_ptr<Channel>& slot = channels_[channel];
  if (!slot) slot = std::make_unique<Channel>();
  Channel& c = *slot;
  c.mode = mode;
  c.position = 0;
  c.end = 0;
  c.dataEnded = false;
  c.nulKnown = false;
  c.identity.reset();
  c.text.reset();
  c.failed = Fault::none;
  c.handedOver = 0;
  c.committed = 0;
  c.replacing = false;
  c.replacesFile = false;
  c.listingLooked = false;
  c.folder.clear();
  c.temporaryPath.clear();
  c.stalePath.clear();
  c.holds = false;
  c.newHold = host::kNoHandle;
  c.oldHold = host::kNoHandle;
  c.ownOld.reset();
  if (!c.buffer) c.buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

Status FileTable::open(std::string_view name, int channel, ChannelMode mode, Lock lock) {
  if (channel < 1 || channel > kChannels) return Fault::badFileNameOrNumber;
  if (openChannel(channel) != nullptr) return Fault::fileAlreadyOpen;
  const bool writing = mode == ChannelMode::writing;
  Lookups& lookups = *lookups_;

  // A file opened again by the name it was opened by before: its path is
  // tried first. Anything else the open meets (the file gone, or another
  // in its place that the rules refuse) is left to the full resolution.
  std::optional<host::FileIdentity> identity;
  if (!writing && !lookups.directName.empty() && name == lookups.directName &&
      !conflicts(lookups.directPath, Purpose::reading, Identity{})) {
    Result<host::Handle> opened = host::openExisting(lookups.directPath, identity);
    if (opened.ok()) {
      if (!conflicts(lookups.directPath, Purpose::reading, Identity{identity})) {
        prepareChannel(channel, mode);
        Channel& c = *channels_[channel];
        c.target = Channel::Target::file;
        c.handle = opened.value();
        c.hostPath = lookups.directPath;
        c.identity = identity;
        return Status::success();
      }
      (void)host::closeHandle(opened.value());
    }
  }

  Lookup found;
  Result<ResolvedName> resolved = resolveName(name, writing ? Purpose::writing : Purpose::reading, &lookups.listings, &found);
  if (!resolved.ok()) return resolved.fault();

  switch (resolved.value().kind) {
    case ResolvedName::Kind::consoleDevice:
      if (!writing) return Fault::pathFileAccessError;
      prepareChannel(channel, mode);
      channels_[channel]->target = Channel::Target::console;
      channels_[channel]->handle = host::kNoHandle;
      channels_[channel]->hostPath.clear();
      return Status::success();
    case ResolvedName::Kind::keyboardDevice:
      if (writing) return Fault::pathFileAccessError;
      prepareChannel(channel, mode);
      channels_[channel]->target = Channel::Target::keyboard;
      channels_[channel]->handle = host::kStandardInput;
      channels_[channel]->hostPath.clear();
      return Status::success();
    case ResolvedName::Kind::file:
      break;
  }
  if (writing) return openInPlace(resolved.value(), channel, lock);

  const std::string& path = resolved.value().hostPath;
  if (conflicts(path, Purpose::reading, Identity{})) return Fault::fileAlreadyOpen;
  Result<host::Handle> opened = host::openExisting(path, identity);
  if (!opened.ok()) return opened.fault();
  if (conflicts(path, Purpose::reading, Identity{identity})) {
    (void)host::closeHandle(opened.value());
    return Fault::fileAlreadyOpen;
  }
  if (found.direct) {
    lookups.directName.assign(name);
    lookups.directPath = path;
  }
  prepareChannel(channel, mode);
  Channel& c = *channels_[channel];
  c.target = Channel::Target::file;
  c.handle = opened.value();
  c.hostPath = path;
  c.identity = identity;
  return Status::success();
}

// What host::openInPlace needs of `path`, told without opening it: a
// folder is refused as open(2) refuses it, a file must be writable, and a
// new file's folder too. A device or FIFO is taken to accept the open.
static Status inPlaceNeeds(const std::string& path, const std::string& folder) {
  switch (host::entryType(path)) {
    case host::EntryType::directory:
      return Fault::pathFileAccessError;
    case host::EntryType::file:
      return host::mayWrite(path) ? Status::success() : Status(Fault::pathFileAccessError);
    case host::EntryType::other:
      return Status::success();
    case host::EntryType::missing:
      break;
  }
  std::string parent = folder;
  if (parent.empty()) {
    const size_t slash = path.rfind(host::kSeparator);
    parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  }
  return host::mayWrite(parent) ? Status::success() : Status(Fault::pathFileAccessError);
}

Status FileTable::openInPlace(const ResolvedName& resolved, int channel, Lock lock, bool probe) {
  std::string path = resolved.hostPath;
  const std::optional<host::FileIdentity> before = host::identityOf(path);
  if (conflicts(path, Purpose::writing, Identity{before})) return Fault::fileAlreadyOpen;
  const bool named = !resolved.folder.empty();
  if (named && before && before->regular && lastName(path) != resolved.ownName) {
    // An entry that differs only in case takes the program's own name.
    if (!host::mayWrite(path)) return Fault::pathFileAccessError;
    const std::string own = joinName(resolved.folder, resolved.ownName);
    if (conflicts(own, Purpose::writing, Identity{})) return Fault::fileAlreadyOpen;
    // The rename needs the folder's permission.
    if (probe) return host::mayWrite(resolved.folder) ? Status::success()
                                                     : Status(Fault::pathFileAccessError);
    ListingCache* listings = &lookups_->listings;
    const bool current = listingCurrent(listings, resolved.folder);
    if (!host::renameReplacing(path, own).ok()) return Fault::pathFileAccessError;
    if (current) listingChanged(listings, resolved.folder, resolved.ownName, lastName(path));
    path = own;
  }
  if (probe) return inPlaceNeeds(path, resolved.folder);
  const bool current = named && !before && listingCurrent(&lookups_->listings, resolved.folder);
  Result<host::Handle> opened = host::openInPlace(path);
  if (!opened.ok()) return opened.fault();
  if (current) listingChanged(&lookups_->listings, resolved.folder, lastName(path), {});
  // Checked again on what was opened, before a byte of it is cut.
  const std::optional<host::FileIdentity> identity = host::identityOf(opened.value());
  Status opens = conflicts(path, Purpose::writing, Identity{identity}) ? Status(Fault::fileAlreadyOpen)
                                                : Status::success();
  // Another process writing the same file would mix its bytes with these:
  // the lock is taken before anything is cut. A device is not locked.
  if (opens.ok() && lock == Lock::exclusive && identity && identity->regular) {
    opens = host::lockExclusive(opened.value());
  }
  if (opens.ok()) opens = host::truncateTo(opened.value(), 0);
  if (!opens.ok()) {
    (void)host::closeHandle(opened.value());
    return opens;
  }
  prepareChannel(channel, ChannelMode::writing);
  Channel& c = *channels_[channel];
  c.target = Channel::Target::file;
  c.handle = opened.value();
  c.hostPath = std::move(path);
  c.identity = identity;
  return Status::success();
}

Status FileTable::openForReplacing(std::string_view name, int channel, Lock lock) {
  if (channel < 1 || channel > kChannels) return Fault::badFileNameOrNumber;
  if (openChannel(channel) != nullptr) return Fault::fileAlreadyOpen;
  return replacingOpen(name, channel, false, lock);
}

Status FileTable::mayOpen(std::string_view name, Open how) {
  if (how == Open::replacing) return replacingOpen(name, 0, true);
  Result<ResolvedName> resolved = resolve(name, Purpose::writing);
  if (!resolved.ok()) return resolved.fault();
  switch (resolved.value().kind) {
    case ResolvedName::Kind::consoleDevice:
      return Status::success();
    case ResolvedName::Kind::keyboardDevice:
      return Fault::pathFileAccessError;
    case ResolvedName::Kind::file:
      break;
  }
  return openInPlace(resolved.value(), 0, Lock::none, true);
}

Status FileTable::replacingOpen(std::string_view name, int channel, bool probe, Lock lock) {
  ListingCache* listings = &lookups_->listings;
  Lookup found;
  Result<ResolvedName> resolved = resolveName(name, Purpose::writing, listings, &found);
  if (!resolved.ok()) return resolved.fault();
  const ResolvedName& r = resolved.value();
  if (r.kind != ResolvedName::Kind::file) {
    if (probe) return mayOpen(name, Open::inPlace);
    return open(name, channel, ChannelMode::writing);
  }
  // What the resolution saw at the path, or a look of its own.
  std::optional<host::FileIdentity> before = found.identity;
  const host::EntryType type = found.type ? *found.type : host::entryType(r.hostPath, before);
  // A device takes its bytes as they come; a name ending in "." or ".."
  // names a folder, which openInPlace refuses.
  if (r.folder.empty() || type == host::EntryType::other) {
    return openInPlace(r, channel, Lock::none, probe);
  }
  if (type == host::EntryType::directory) return Fault::pathFileAccessError;

  const bool exists = type == host::EntryType::file;
  if (!exists) before.reset();
  if (conflicts(r.hostPath, Purpose::writing, Identity{before})) return Fault::fileAlreadyOpen;
  std::string own = joinName(r.folder, r.ownName);
  if (own != r.hostPath && conflicts(own, Purpose::writing, Identity{})) return Fault::fileAlreadyOpen;
  // The rename must not get around a permission the user set.
  if (exists && !host::mayWrite(r.hostPath)) return Fault::pathFileAccessError;
  // The new file is made in the folder.
  if (probe) return host::mayWrite(r.folder) ? Status::success() : Status(Fault::pathFileAccessError);
  // Another run's file at the name is refused before anything is written;
  // the one there is held until this one takes its place.
  Channel held;
  if (lock == Lock::exclusive && exists) {
    const Status free = holdReplaced(held, r.hostPath, Identity{before});
    if (!free.ok()) return free;
  }

  // A file without a name leaves the folder as it is until it is placed.
  std::string temporary;
  Result<host::Handle> created = host::createUnnamed(r.folder, before ? &*before : nullptr);
  if (created.ok() && created.value() == host::kNoHandle) {
    // The lookup that resolved the name has just found the folder's listing
    // current, with no change of the program's own since.
    const bool current = found.listingCurrent || listingCurrent(listings, r.folder);
    created = host::createTemporary(r.folder, before ? &*before : nullptr, temporary);
    if (created.ok() && current) listingChanged(listings, r.folder, {}, {});
  }
  if (!created.ok()) {
    (void)host::closeHandle(held.oldHold);
    return created.fault();
  }
  // Held from before its first byte, so that no other run takes the name
  // while it is written.
  host::Handle newHold = host::kNoHandle;
  if (lock == Lock::exclusive) {
    const Result<host::Handle> hold = host::holdLock(created.value());
    if (hold.ok()) newHold = hold.value();
  }

  prepareChannel(channel, ChannelMode::writing);
  Channel& c = *channels_[channel];
  c.holds = lock == Lock::exclusive;
  c.newHold = newHold;
  c.oldHold = held.oldHold;
  c.ownOld = held.ownOld;
  c.target = Channel::Target::file;
  c.handle = created.value();
  // A file without a name cannot be reached by any other open until it is
  // named, when the channel closes: its identity is taken only when it has
  // a name.
  if (!temporary.empty()) c.identity = host::identityOf(created.value());
  c.listingLooked = temporary.empty() && found.listingCurrent;
  c.replacing = true;
  c.replacesFile = exists && own == r.hostPath;
  c.folder = r.folder;
  c.temporaryPath = std::move(temporary);
  if (exists && own != r.hostPath) c.stalePath = r.hostPath;
  c.hostPath = std::move(own);
  return Status::success();
}

// The next bytes of a channel's text, into its buffer, as a read would.
size_t FileTable::takeText(Channel& c) {
  const size_t count = std::min(kBufferSize, c.text->size() - c.textTaken);
  std::memcpy(c.buffer.get(), c.text->data() + c.textTaken, count);
  c.textTaken += count;
  return count;
}

void FileTable::readFromText(int channel, std::string text) {
  Channel* c = openChannel(channel);
  if (c == nullptr || c->mode != ChannelMode::reading) return;
  c->text = std::move(text);
  c->textTaken = 0;
  c->position = 0;
  c->end = 0;
  c->dataEnded = false;
  c->nulKnown = false;
}

Status FileTable::fill(Channel& c, EndOfData end) {
  c.position = 0;
  c.end = 0;
  if (c.dataEnded) return Status::success();
  Result<size_t> count = c.text ? Result<size_t>(takeText(c)) :
                                   host::readSome(c.handle, c.buffer.get(), kBufferSize);
  if (!count.ok()) {
    c.dataEnded = true;
    return count.fault();
  }
  if (count.value() == 0) {
    c.dataEnded = true;
    return Status::success();
  }
  const void* stop =
      end == EndOfData::atCtrlZ ? std::memchr(c.buffer.get(), kEndOfData, count.value()) : nullptr;
  if (stop != nullptr) {
    c.end = static_cast<size_t>(static_cast<const char*>(stop) - c.buffer.get());
    c.dataEnded = true;
  } else {
    c.end = count.value();
  }
  c.nulKnown = false;
  return Status::success();
}

// Finds the first NUL at or after the read position.
void FileTable::findNul(Channel& c) {
  const char* begin = c.buffer.get() + c.position;
  const char* nul = static_cast<const char*>(std::memchr(begin, '\0', c.end - c.position));
  c.nul = nul != nullptr ? static_cast<size_t>(nul - c.buffer.get()) : c.end;
  c.nulKnown = true;
}

Status FileTable::readLine(int channel, std::string& line, LineEnds ends) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::reading) return Fault::inputPastEndOfFile;
  if (c->position == c->end) {
    Status filled = fill(*c);
    if (!filled.ok()) return filled;
    if (c->position == c->end) return Fault::inputPastEndOfFile;
  }
  c->lineEnded = true;
  if (ends == LineEnds::carriageReturnOrLineFeed) return readLineEndingAtEither(*c, line);

  // The usual line: a CR, not after a LF, with its next byte in the buffer
  // and no NUL before it.
  {
    const char* begin = c->buffer.get() + c->position;
    const char* stop = c->buffer.get() + c->end;
    if (!c->nulKnown || c->nul < c->position) findNul(*c);
    const char* cr = static_cast<const char*>(std::memchr(begin, kCarriageReturn, stop - begin));
    if (cr != nullptr && cr + 1 < stop && (cr == begin || cr[-1] != kLineFeed) &&
        static_cast<size_t>(cr - c->buffer.get()) <= c->nul) {
      line.assign(begin, cr);
      c->position = static_cast<size_t>(cr - c->buffer.get()) + (cr[1] == kLineFeed ? 2 : 1);
      return Status::success();
    }
  }

  line.clear();
  // Whether the byte just before the next one, in this line, is a LF: a CR
  // right after a LF is kept. A NUL between them breaks the pair, since the
  // LF is then not the byte before the CR.
  bool afterLineFeed = false;
  for (;;) {
    if (c->position == c->end) {
      Status filled = fill(*c);
      if (!filled.ok()) return filled;
      if (c->position == c->end) {
        c->lineEnded = false;  // the last line has no line end
        return Status::success();
      }
    }
    const char* begin = c->buffer.get() + c->position;
    const char* stop = c->buffer.get() + c->end;
    const char* cr = static_cast<const char*>(std::memchr(begin, kCarriageReturn, stop - begin));
    const char* runEnd = cr != nullptr ? cr : stop;
    appendWithoutNul(line, begin, runEnd);
    if (runEnd > begin) afterLineFeed = runEnd[-1] == kLineFeed;
    if (cr == nullptr) {
      c->position = c->end;
      continue;
    }
    c->position = static_cast<size_t>(cr - c->buffer.get()) + 1;
    if (afterLineFeed) {
      line += kCarriageReturn;
      afterLineFeed = false;
      continue;
    }
    // The line ends; a LF right after the CR belongs to the line end. A read
    // fault here leaves the line whole and shows on the next read.
    if (c->position == c->end && !fill(*c).ok()) return Status::success();
    if (c->position < c->end && c->buffer[c->position] == kLineFeed) ++c->position;
    return Status::success();
  }
}

// A CR or a LF ends the line, and a LF right after the CR that ended it
// belongs to that line end. A NUL is dropped but still parts a CR from a LF.
Status FileTable::readLineEndingAtEither(Channel& c, std::string& line) {
  line.clear();
  for (;;) {
    if (c.position == c.end) {
      Status filled = fill(c);
      if (!filled.ok()) return filled;
      if (c.position == c.end) {
        c.lineEnded = false;  // the last line has no line end
        return Status::success();
      }
    }
    const char* begin = c.buffer.get() + c.position;
    const char* stop = c.buffer.get() + c.end;
    const char* lineEnd = begin;
    while (lineEnd < stop && *lineEnd != kCarriageReturn && *lineEnd != kLineFeed) ++lineEnd;
    appendWithoutNul(line, begin, lineEnd);
    if (lineEnd == stop) {
      c.position = c.end;
      continue;
    }
    c.position = static_cast<size_t>(lineEnd - c.buffer.get()) + 1;
    if (*lineEnd == kLineFeed) return Status::success();
    // A read fault here leaves the line whole and shows on the next read.
    if (c.position == c.end && !fill(c).ok()) return Status::success();
    if (c.position < c.end && c.buffer[c.position] == kLineFeed) ++c.position;
    return Status::success();
  }
}

bool FileTable::lineEnded(int channel) const {
  const Channel* c = openChannel(channel);
  return c == nullptr || c->lineEnded;
}

Result<bool> FileTable::atEndOfFile(int channel) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::reading) return Fault::badFileMode;
  if (c->position < c->end) return false;
  Status filled = fill(*c);
  if (!filled.ok()) return filled.fault();
  return c->position == c->end;
}

Status FileTable::flush(Channel& c) {
  if (c.position == 0) return Status::success();
  Status written = host::writeAll(c.handle, c.buffer.get(), c.position);
  if (written.ok()) c.handedOver += c.position;
  c.position = 0;
  return written;
}

Status FileTable::fail(Channel& c, Status fault) {
  c.failed = fault.fault();
  c.position = 0;
  if (c.replacing) {
    (void)host::closeHandle(c.handle);
    c.handle = host::kNoHandle;
    host::removeFile(c.temporaryPath);
    letGo(c);
  } else {
    // No half of what was not committed stays in the file.
    (void)host::truncateTo(c.handle, c.committed);
  }
  return fault;
}

void FileTable::letGo(Channel& c) {
  (void)host::closeHandle(c.newHold);
  (void)host::closeHandle(c.oldHold);
  c.newHold = host::kNoHandle;
  c.oldHold = host::kNoHandle;
}

void FileTable::release(Channel& c) {
  // A close that fails here has nothing left to report it to: callers
  // that must know use finish.
  if (c.target == Channel::Target::file) (void)host::closeHandle(c.handle);
  c.handle = host::kNoHandle;
  c.mode = ChannelMode::closed;
  c.hostPath.clear();
  c.position = 0;
  c.end = 0;
  c.dataEnded = false;
  c.identity.reset();
  c.text.reset();
  c.replacing = false;
  letGo(c);
}

Status FileTable::writeText(int channel, std::string_view text) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::writing) return Fault::badFileMode;
  if (c->target == Channel::Target::console) {
    console_.write(text);
    return Status::success();
  }
  if (c->failed != Fault::none) return c->failed;
  if (text.size() > kBufferSize - c->position) {
    Status written = flush(*c);
    if (written.ok() && text.size() >= kBufferSize) {
      // Too long to be worth copying: straight to the file.
      written = host::writeAll(c->handle, text.data(), text.size());
      if (written.ok()) c->handedOver += text.size();
      text = {};
    }
    if (!written.ok()) return fail(*c, written);
  }
  if (!text.empty()) {
    std::memcpy(c->buffer.get() + c->position, text.data(), text.size());
    c->position += text.size();
  }
  return Status::success();
}

Status FileTable::writeLineEnd(int channel) {
  Channel* c = openChannel(channel);
  if (c != nullptr && c->target == Channel::Target::file && c->mode == ChannelMode::writing &&
      kBufferSize - c->position >= 2) {
    c->buffer[c->position] = kCarriageReturn;
    c->buffer[c->position + 1] = kLineFeed;
    c->position += 2;
    return Status::success();
  }
  if (c != nullptr && c->target == Channel::Target::console && c->mode == ChannelMode::writing) {
    console_.textLineEnd();
    return Status::success();
  }
  return writeText(channel, "\r\n");
}

size_t FileTable::copyPlainLines(int from, int to, const std::array<bool, 256>& stops,
                                 int onlyStop) {
  Channel* in = openChannel(from);
  Channel* out = openChannel(to);
  if (in == nullptr || out == nullptr || in == out || in->mode != ChannelMode::reading ||
      out->mode != ChannelMode::writing || out->target != Channel::Target::file ||
      out->failed != Fault::none) {
    return 0;
  }
  size_t copied = 0;
  // With one stop byte, its next place in the buffer is found once: every
  // line that ends before it is plain.
  const char* nextStop = nullptr;
  if (onlyStop >= 0) {
    const char* unread = in->buffer.get() + in->position;
    nextStop = static_cast<const char*>(std::memchr(unread, onlyStop, in->end - in->position));
    if (nextStop == nullptr) nextStop = in->buffer.get() + in->end;
  }
  for (;;) {
    const char* begin = in->buffer.get() + in->position;
    const char* stop = in->buffer.get() + in->end;
    if (!in->nulKnown) findNul(*in);
    if (in->nul < in->position) return copied;  // the next NUL is not known
    const char* cr = static_cast<const char*>(std::memchr(begin, kCarriageReturn, stop - begin));
    if (cr == nullptr || cr + 1 >= stop || (cr != begin && cr[-1] == kLineFeed) ||
        static_cast<size_t>(cr - in->buffer.get()) > in->nul) {
      return copied;
    }
    const size_t length = static_cast<size_t>(cr - begin);
    if (onlyStop >= 0) {
      if (nextStop < cr) return copied;
    } else {
      for (const char* p = begin; p < cr; ++p) {
        if (stops[static_cast<unsigned char>(*p)]) return copied;
      }
    }
    if (length + 2 > kBufferSize - out->position) return copied;
    char* into = out->buffer.get() + out->position;
    std::memcpy(into, begin, length);
    into[length] = kCarriageReturn;
    into[length + 1] = kLineFeed;
    out->position += length + 2;
    in->position = static_cast<size_t>(cr - in->buffer.get()) + (cr[1] == kLineFeed ? 2 : 1);
    ++copied;
  }
}

Result<std::string_view> FileTable::readBytes(int channel) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::reading || c->target != Channel::Target::file) {
    return Fault::inputPastEndOfFile;
  }
  if (c->position == c->end) {
    Status filled = fill(*c, EndOfData::leftToCaller);
    if (!filled.ok()) return filled.fault();
  }
  const std::string_view data(c->buffer.get() + c->position, c->end - c->position);
  c->position = c->end;
  return data;
}

Status FileTable::commit(int channel) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::writing || c->target != Channel::Target::file) {
    return Status::success();
  }
  if (c->failed != Fault::none) return c->failed;
  Status flushed = flush(*c);
  if (!flushed.ok()) return fail(*c, flushed);
  if (!c->replacing) {
    c->committed = c->handedOver;
    return Status::success();
  }
  ListingCache* listings = &lookups_->listings;
  // The look at the folder that keeps its listing: the lookup's when it
  // made one (no change of the program's own since), or one now.
  const bool current = c->listingLooked || listingCurrent(listings, c->folder);
  const host::InPlace seen = c->replacesFile ? host::InPlace::file : host::InPlace::nothing;
  const Status placed =
      host::placeTemporary(c->handle, c->temporaryPath, c->hostPath, seen, c->holds);
  c->handle = host::kNoHandle;
  if (!placed.ok()) {
    c->failed = placed.fault();
    release(*c);
    return placed;
  }
  if (c->holds) keepHold(*c);
  if (!c->stalePath.empty()) host::removeFile(c->stalePath);
  if (current) listingChanged(listings, c->folder, lastName(c->hostPath), lastName(c->stalePath));
  release(*c);
  return Status::success();
}

void FileTable::keepHold(Channel& c) {
  std::vector<Lookups::Held>& held = lookups_->held;
  if (c.ownOld) {
    // The table's own earlier file, now replaced.
    for (auto it = held.begin(); it != held.end(); ++it) {
      if (it->identity != *c.ownOld) continue;
      (void)host::closeHandle(it->handle);
      held.erase(it);
      break;
    }
  }
  if (c.newHold == host::kNoHandle) return;
  const std::optional<host::FileIdentity> identity = host::identityOf(c.newHold);
  if (!identity) return;  // release lets it go
  held.push_back({*identity, c.newHold, c.hostPath});
  c.newHold = host::kNoHandle;
}

void FileTable::abandon(int channel) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return;
  if (c->mode == ChannelMode::writing && c->target == Channel::Target::file &&
      c->failed == Fault::none) {
    (void)fail(*c, Fault::none);
  }
  release(*c);
}

Status FileTable::finish(int channel) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Status::success();
  Status done = commit(channel);
  c = openChannel(channel);
  if (c == nullptr) return done;  // a replacing output, closed by its commit
  if (c->target == Channel::Target::file && c->mode == ChannelMode::writing) {
    const Status closed = host::closeHandle(c->handle);
    c->handle = host::kNoHandle;
    if (done.ok()) done = closed;
  }
  release(*c);
  return done;
}

void FileTable::close(int channel) {
  if (openChannel(channel) == nullptr) return;
  (void)commit(channel);
  if (Channel* c = openChannel(channel)) release(*c);
}

void FileTable::closeAll() {
  for (int i = 1; i <= kChannels; ++i) abandon(i);
}

int64_t racyWindow(const FileStamp& stamp) {
  constexpr int64_t kSecond = 1'000'000'000;
  const bool wholeSeconds = stamp.modified % kSecond == 0 && stamp.changed % kSecond == 0;
  return wholeSeconds ? kCoarseStampWindow : kRacyStampWindow;
}

bool sameBytes(const FileStamp& kept, int64_t readAt, const FileStamp& now) {
  return now == kept && kept.changed < readAt - racyWindow(kept);
}

namespace {

std::optional<FileStamp> stampFrom(const std::optional<host::FileIdentity>& identity) {
  if (!identity || !identity->stamped || !identity->regular) return std::nullopt;
  return FileStamp{identity->volume, identity->index, identity->size, identity->modified,
                   identity->changed};
}

}  // namespace

std::optional<FileStamp> FileTable::stamp(int channel) const {
  const Channel* c = openChannel(channel);
  if (c == nullptr || c->mode != ChannelMode::reading || c->target != Channel::Target::file) {
    return std::nullopt;
  }
  return stampFrom(c->identity);
}

std::optional<FileStamp> FileTable::stampOf(std::string_view name) {
  const Lookups& lookups = *lookups_;
  if (lookups.directName.empty() || name != lookups.directName) return std::nullopt;
  return stampFrom(host::identityOf(lookups.directPath));
}

int64_t FileTable::clock() { return host::wallClock(); }

bool FileTable::namesSameFile(std::string_view name, const std::string& hostPath,
                              Purpose purpose) {
  const Result<ResolvedName> resolved = resolve(name, purpose);
  if (!resolved.ok() || resolved.value().kind != ResolvedName::Kind::file) return false;
  const std::optional<host::FileIdentity> named = host::identityOf(resolved.value().hostPath);
  return named && named == host::identityOf(hostPath);
}

}  // namespace kvx
