// Channels and their buffers.
//
// Each open channel owns a 64 KiB buffer, kept when the channel is closed so
// that the run's many opens of the same channels do not allocate again.
// Reading scans the buffer for the next CR with memchr and appends whole
// runs of bytes to the caller's line; the place of the buffer's next NUL is
// kept, so that the usual line (no NUL, a CR that ends it) is taken in one
// copy. Writing copies into the buffer and hands it to the host when it
// cannot take more.
#include "text/files.h"

#include <cstring>

#include "text/console.h"

namespace kvx {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = 26;  // Ctrl-Z

// Appends [begin, end) to `line` without its NUL bytes.
void appendWithoutNul(std::string& line, const char* begin, const char* end) {
  while (begin < end) {
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
    const char* stop = nul != nullptr ? nul : end;
    line.append(begin, stop);
    begin = nul != nullptr ? nul + 1 : end;
  }
}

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
  // Reading, while not below `position`: the first NUL at or after
  // `position`, or `end` when there is none.
  size_t nul = 0;
};

FileTable::FileTable(Console& console) : console_(console) {}

FileTable::~FileTable() { closeAll(); }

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

const std::string& FileTable::hostPath(int channel) const {
  static const std::string kNone;
  const Channel* c = openChannel(channel);
  return c != nullptr ? c->hostPath : kNone;
}

bool FileTable::conflicts(const std::string& hostPath, bool forWriting) const {
  for (int i = 1; i <= kChannels; ++i) {
    const Channel* c = openChannel(i);
    if (c == nullptr || c->target != Channel::Target::file) continue;
    if (!host::samePath(c->hostPath, hostPath)) continue;
    if (forWriting || c->mode == ChannelMode::writing) return true;
  }
  return false;
}

Status FileTable::openForReading(std::string_view name, int channel) {
  return open(name, channel, ChannelMode::reading);
}

Status FileTable::openForWriting(std::string_view name, int channel) {
  return open(name, channel, ChannelMode::writing);
}

Status FileTable::open(std::string_view name, int channel, ChannelMode mode) {
  if (channel < 1 || channel > kChannels) return Fault::badFileNameOrNumber;
  if (openChannel(channel) != nullptr) return Fault::fileAlreadyOpen;
  const bool writing = mode == ChannelMode::writing;
  Result<ResolvedName> resolved = resolveName(name, writing, &listings_);
  if (!resolved.ok()) return resolved.fault();

  Channel::Target target = Channel::Target::file;
  host::Handle handle = host::kNoHandle;
  switch (resolved.value().kind) {
    case ResolvedName::Kind::consoleDevice:
      if (!writing) return Fault::pathFileAccessError;
      target = Channel::Target::console;
      break;
    case ResolvedName::Kind::keyboardDevice:
      if (writing) return Fault::pathFileAccessError;
      target = Channel::Target::keyboard;
      handle = host::kStandardInput;
      break;
    case ResolvedName::Kind::file: {
      if (conflicts(resolved.value().hostPath, writing)) return Fault::fileAlreadyOpen;
      Result<host::Handle> opened = writing ? createFile(resolved.value().hostPath, &listings_)
                                            : host::openExisting(resolved.value().hostPath);
      if (!opened.ok()) return opened.fault();
      handle = opened.value();
      break;
    }
  }

  std::unique_ptr<Channel>& slot = channels_[channel];
  if (!slot) slot = std::make_unique<Channel>();
  Channel& c = *slot;
  c.mode = mode;
  c.target = target;
  c.handle = handle;
  c.hostPath = std::move(resolved.value().hostPath);
  c.position = 0;
  c.end = 0;
  c.dataEnded = false;
  if (target != Channel::Target::console && !c.buffer) {
    c.buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  }
  return Status::success();
}

Status FileTable::fill(Channel& c) {
  c.position = 0;
  c.end = 0;
  if (c.dataEnded) return Status::success();
  Result<size_t> count = host::readSome(c.handle, c.buffer.get(), kBufferSize);
  if (!count.ok()) {
    c.dataEnded = true;
    return count.fault();
  }
  if (count.value() == 0) {
    c.dataEnded = true;
    return Status::success();
  }
  const char* stop = static_cast<const char*>(std::memchr(c.buffer.get(), kEndOfData, count.value()));
  if (stop != nullptr) {
    c.end = static_cast<size_t>(stop - c.buffer.get());
    c.dataEnded = true;
  } else {
    c.end = count.value();
  }
  const char* nul = static_cast<const char*>(std::memchr(c.buffer.get(), '\0', c.end));
  c.nul = nul != nullptr ? static_cast<size_t>(nul - c.buffer.get()) : c.end;
  return Status::success();
}

Status FileTable::readLine(int channel, std::string& line) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::reading) return Fault::inputPastEndOfFile;
  if (c->position == c->end) {
    Status filled = fill(*c);
    if (!filled.ok()) return filled;
    if (c->position == c->end) return Fault::inputPastEndOfFile;
  }

  // The usual line: a CR, not after a LF, with its next byte in the buffer
  // and no NUL before it.
  {
    const char* begin = c->buffer.get() + c->position;
    const char* stop = c->buffer.get() + c->end;
    if (c->nul < c->position) {
      const char* nul = static_cast<const char*>(std::memchr(begin, '\0', stop - begin));
      c->nul = nul != nullptr ? static_cast<size_t>(nul - c->buffer.get()) : c->end;
    }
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
      if (c->position == c->end) return Status::success();  // the last line has no line end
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
  c.position = 0;
  return written;
}

void FileTable::release(Channel& c) {
  if (c.target == Channel::Target::file) host::closeHandle(c.handle);
  c.handle = host::kNoHandle;
  c.mode = ChannelMode::closed;
  c.hostPath.clear();
  c.position = 0;
  c.end = 0;
  c.dataEnded = false;
}

Status FileTable::writeText(int channel, std::string_view text) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::writing) return Fault::badFileMode;
  if (c->target == Channel::Target::console) {
    console_.write(text);
    return Status::success();
  }
  if (text.size() > kBufferSize - c->position) {
    Status written = flush(*c);
    if (written.ok() && text.size() >= kBufferSize) {
      // Too long to be worth copying: straight to the file.
      written = host::writeAll(c->handle, text.data(), text.size());
      text = {};
    }
    if (!written.ok()) {
      // The file keeps what had reached it; the channel is free again.
      release(*c);
      return written;
    }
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
    console_.lineEnd();
    return Status::success();
  }
  return writeText(channel, "\r\n");
}

size_t FileTable::copyPlainLines(int from, int to, const std::array<bool, 256>& stops,
                                 int onlyStop) {
  Channel* in = openChannel(from);
  Channel* out = openChannel(to);
  if (in == nullptr || out == nullptr || in == out || in->mode != ChannelMode::reading ||
      out->mode != ChannelMode::writing || out->target != Channel::Target::file) {
    return 0;
  }
  size_t copied = 0;
  // With one stop byte, its next place in the buffer is found once: every
  // line that ends before it is plain.
  const char* nextStop = nullptr;
  if (onlyStop >= 0) {
    const char* from = in->buffer.get() + in->position;
    nextStop = static_cast<const char*>(std::memchr(from, onlyStop, in->end - in->position));
    if (nextStop == nullptr) nextStop = in->buffer.get() + in->end;
  }
  for (;;) {
    const char* begin = in->buffer.get() + in->position;
    const char* stop = in->buffer.get() + in->end;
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

Result<std::string_view> FileTable::readData(int channel) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return Fault::badFileNameOrNumber;
  if (c->mode != ChannelMode::reading || c->target != Channel::Target::file) {
    return Fault::inputPastEndOfFile;
  }
  if (c->position == c->end) {
    Status filled = fill(*c);
    if (!filled.ok()) return filled.fault();
  }
  const std::string_view data(c->buffer.get() + c->position, c->end - c->position);
  c->position = c->end;
  return data;
}

void FileTable::close(int channel) {
  Channel* c = openChannel(channel);
  if (c == nullptr) return;
  // What a failed last flush held is lost, as nothing can report it.
  if (c->mode == ChannelMode::writing && c->target == Channel::Target::file) (void)flush(*c);
  release(*c);
}

void FileTable::closeAll() {
  for (int i = 1; i <= kChannels; ++i) close(i);
}

}  // namespace kvx
