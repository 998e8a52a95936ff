// The streamed passes.
//
// A pass is replaceAll's own loop over a text split in two: the part done,
// a stack whose bottom lies in the pass's output file and whose top
// (about a window) in memory, and the part still to search, the window
// read last from the input file with the bytes backed up over in front of
// it. After a replacement the last bytes of the part done (the
// replacement and the find text's length less one before it) go back in
// front of the part to search, exactly as replaceAll moves them across
// its gap; bytes popped past the stack's top are read back from the file.
// The limit on a line's growth is checked against the whole text's length
// (the part done, the part to search and the input not read yet), as
// replaceAll checks it.
#include "output/long_line.h"

#include <cstring>

#include "output/find_upper.h"
#include "text/strings.h"

namespace kvx {
namespace {

// appendWithoutNul, fast over long runs of NUL bytes (a sparse file's
// holes), which it passes a word at a time.
void appendSkippingNul(std::string& to, const char* begin, const char* end) {
  while (begin < end) {
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
    if (nul == nullptr) {
      to.append(begin, end);
      return;
    }
    to.append(begin, nul);
    begin = nul;
    while (begin < end && reinterpret_cast<uintptr_t>(begin) % 8 != 0 && *begin == '\0') ++begin;
    while (end - begin >= 8) {
      uint64_t word;
      std::memcpy(&word, begin, 8);
      if (word != 0) break;
      begin += 8;
    }
    while (begin < end && *begin == '\0') ++begin;
  }
}

// The part done: [0, file.size()) in the file, then top_ in memory.
class DoneStack {
 public:
  DoneStack(ScratchFile& file, size_t window) : file_(file), window_(window) {}
  uint64_t size() const { return file_.size() + top_.size(); }

  Status push(const char* bytes, size_t n) {
    top_.append(bytes, n);
    if (top_.size() < 2 * window_) return Status::success();
    const size_t out = top_.size() - window_;
    const Status written = file_.append({top_.data(), out});
    top_.erase(0, out);
    return written;
  }

  // Moves the last n bytes (n <= size()) into `into`, in order.
  Status pop(size_t n, std::string& into) {
    while (top_.size() < n) {
      const uint64_t wanted = std::max<uint64_t>(window_, n - top_.size());
      const size_t back = static_cast<size_t>(std::min<uint64_t>(file_.size(), wanted));
      std::string below(back, '\0');
      const Status read = file_.read(file_.size() - back, below.data(), back);
      if (!read.ok()) return read;
      file_.cut(file_.size() - back);
      top_.insert(0, below);
    }
    into.assign(top_, top_.size() - n, n);
    top_.resize(top_.size() - n);
    return Status::success();
  }

  Status finish() {
    const Status written = file_.append(top_);
    top_.clear();
    return written;
  }

 private:
  ScratchFile& file_;
  size_t window_;
  std::string top_;
};

}  // namespace

LongLine::LongLine(size_t window) : window_(std::max<size_t>(window, 16)) {}

Status LongLine::begin(const std::string& folder) {
  drop();
  for (ScratchFile& file : files_) {
    const Status created = file.create(folder);
    if (!created.ok()) {
      drop();
      return created;
    }
  }
  active_ = true;
  current_ = 0;
  return Status::success();
}

Status LongLine::append(std::string_view bytes) {
  const size_t before = gathered_.size();
  appendSkippingNul(gathered_, bytes.data(), bytes.data() + bytes.size());
  for (size_t i = before; i < gathered_.size(); ++i) {
    present_[static_cast<unsigned char>(gathered_[i])] = true;
  }
  if (gathered_.size() > before) {
    last_ = gathered_.back();
    holdsLineFeed_ = holdsLineFeed_ || std::memchr(gathered_.data() + before, '\n',
                                                   gathered_.size() - before) != nullptr;
  }
  size_ += gathered_.size() - before;
  if (gathered_.size() < window_ || !failed_.ok()) return failed_;
  failed_ = flush();
  return failed_;
}

Status LongLine::flush() {
  const Status written = files_[current_].append(gathered_);
  gathered_.clear();
  return written;
}

void LongLine::drop() {
  for (ScratchFile& file : files_) file.close();
  active_ = false;
  failed_ = Status::success();
  present_.fill(false);
  last_ = 0;
  holdsLineFeed_ = false;
  size_ = 0;
  gathered_.clear();
  current_ = 0;
}

Status LongLine::pass(ScratchFile& in, ScratchFile& out, std::string_view find,
                      std::string_view replacement, uint64_t limit) {
  out.cut(0);
  DoneStack done(out, window_);
  const size_t findLength = find.size();
  const size_t length = replacement.size();
  const bool holdsItself = upperCase(replacement).find(find) != std::string::npos;

  // The part to search: search[at, end) in memory, then the input's bytes
  // from `next` on.
  std::string search;
  size_t at = 0;
  uint64_t next = 0;
  auto load = [&]() -> Status {
    search.erase(0, at);
    at = 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(window_, in.size() - next));
    const size_t old = search.size();
    search.resize(old + n);
    const Status read = in.read(next, search.data() + old, n);
    next += n;
    return read;
  };
  std::string back;
  Status status = Status::success();
  while (findLength > 0 && status.ok()) {
    if (search.size() - at < std::max(findLength, window_) && next < in.size()) {
      status = load();
      continue;
    }
    if (search.size() - at < findLength) break;  // no occurrence can start here
    const size_t hit = findUpper(search.data(), at, search.size(), find);
    if (hit == kNoPlace) {
      // No occurrence starts before the last findLength - 1 bytes.
      const size_t keep = search.size() - (findLength - 1);
      status = done.push(search.data() + at, keep - at);
      at = keep;
      if (next == in.size()) break;
      if (status.ok()) status = load();
      continue;
    }
    status = done.push(search.data() + at, hit - at);
    at = hit;
    // The whole text's length once this replacement were made.
    const uint64_t rest = (search.size() - at) + (in.size() - next);
    if (!status.ok() || done.size() + length + (rest - findLength) > limit) break;
    at += findLength;
    status = done.push(replacement.data(), length);
    if (!status.ok() || holdsItself) continue;
    const size_t backUp = static_cast<size_t>(std::min<uint64_t>(done.size(), length + findLength - 1));
    status = done.pop(backUp, back);
    if (at >= backUp) {
      at -= backUp;
      std::memcpy(search.data() + at, back.data(), backUp);
    } else {
      search.replace(0, at, back);
      at = 0;
    }
  }
  // What is left stays as it is.
  if (status.ok()) status = done.push(search.data() + at, search.size() - at);
  while (status.ok() && next < in.size()) {
    search.clear();
    at = 0;
    status = load();
    if (status.ok()) status = done.push(search.data(), search.size());
  }
  if (status.ok()) status = done.finish();
  return status;
}

}  // namespace kvx
