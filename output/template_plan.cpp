// The template plan.
//
// A frame reads the source through the channel in the channel's own
// pieces and compares each with the plan's copy; nothing is written until
// the whole source has been read, so a source that changed is known before
// its frame file is begun. The plan's pieces point into the copy itself
// wherever a line's bytes in the source are its bytes in the frame file
// (no NUL dropped, a CR LF line end), so literal runs span many lines.
// Every line is written with CR LF but the template's last line when it
// has no line end of its own, which ends as the template does.
// Pieces are gathered in one staging buffer and handed to the channel in
// large writes, which go to the file without another copy.
#include "output/template_plan.h"

#include <algorithm>
#include <cstring>

#include "output/last_line_end.h"
#include "text/files.h"
#include "text/strings.h"

namespace kvx {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = 26;  // Ctrl-Z: the source's data ends before it
// Staged bytes go to the channel once there are at least this many (more
// for a larger source, up to kMaxStaging); a run this long goes on its
// own. Both are above the channel's buffer, so they go to the file without
// being copied into it.
constexpr size_t kFlushAt = 128 * 1024;
constexpr size_t kLongRun = 96 * 1024;
// The pools and the values' bytes end with this many bytes to spare, so
// that short pieces are copied in fixed sizes.
constexpr size_t kPadding = 32;

// Copies n bytes to `out` and returns the end; `from` has kPadding bytes
// to spare after them and `out` as many. Up to 32 bytes are copied as 32,
// so that the short pieces' varying lengths take no branch.
char* put(char* out, const char* from, size_t n) {
  if (n <= 32) {
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
  } else {
    std::memcpy(out, from, n);
  }
  return out + n;
}

// The end of the line that starts at data[0], by the reader's rules: a CR
// ends it unless the byte before it in the line is a LF, and a LF right
// after the ending CR belongs to the line end. Sets `end` (the ending CR,
// or n when the data ends the line) and `next` (the start of the next
// line). While more data may follow, a line that has no end yet, or whose
// ending CR is the last byte (its LF may follow), gives false and `from`
// the place where the search goes on.
enum class More : uint8_t { mayFollow, none };
bool lineEnd(const char* data, size_t n, size_t& from, More more, size_t& end, size_t& next) {
  size_t i = from;
  for (;;) {
    const void* cr = i < n ? std::memchr(data + i, kCarriageReturn, n - i) : nullptr;
    if (cr == nullptr) {
      if (more == More::mayFollow) {
        from = n;
        return false;
      }
      end = next = n;
      return true;
    }
    i = static_cast<size_t>(static_cast<const char*>(cr) - data);
    if (i > 0 && data[i - 1] == kLineFeed) {
      ++i;  // a CR right after a LF is kept in the line
      continue;
    }
    if (i + 1 < n) {
      end = i;
      next = i + (data[i + 1] == kLineFeed ? 2 : 1);
      return true;
    }
    if (more == More::mayFollow) {
      from = i;
      return false;
    }
    end = i;
    next = n;
    return true;
  }
}

// The end of the whole lines from `pos`, a line's start, on that lie
// before `limit` and are their own bytes in a frame file: each ends with
// CR LF. The caller's limit is at or before the next NUL and the next byte
// that can begin a marker. Where every LF follows a CR and every CR
// precedes a LF, and the first byte is no LF, every CR ends a line (none
// follows a LF of its line) and its LF is the line end's: so the lines up
// to the last LF are such lines. Gives `pos` when there are none.
size_t plainLinesEnd(const char* data, size_t pos, size_t limit) {
  if (pos >= limit || data[pos] == kLineFeed) return pos;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // Byte j is checked against byte j - 1; 64 at a time while all agree.
  size_t j = pos + 1;
  while (j + 64 <= limit) {
    uint8_t bad = 0;
    for (size_t k = 0; k < 64; ++k) {
      bad |= static_cast<uint8_t>((p[j + k] == kLineFeed) != (p[j + k - 1] == kCarriageReturn));
    }
    if (bad != 0) break;
    j += 64;
  }
  while (j < limit && (p[j] == kLineFeed) == (p[j - 1] == kCarriageReturn)) ++j;
  // The last LF before j.
  size_t end = j;
  while (end > pos && p[end - 1] != kLineFeed) --end;
  return end;
}

}  // namespace

TemplatePlan::TemplatePlan(size_t cap, size_t feedPiece, size_t longLine, size_t window,
                           size_t budget)
    : cap_(std::min<size_t>(cap, UINT32_MAX / 2)),
      budget_(budget),
      feedPiece_(std::max<size_t>(feedPiece, 1)),
      longLine_(std::max<size_t>(longLine, 1)),
      longLines_(window) {}

void TemplatePlan::Lines::feed(std::string_view data) {
  while (!data.empty()) {
    const size_t piece = std::min(data.size(), plan_.feedPiece_);
    take(data.substr(0, piece), false);
    data.remove_prefix(piece);
  }
}

void TemplatePlan::Lines::finish(bool readFault) {
  if (long_) {
    // A CR read last ended the line; otherwise the data did.
    const Ended ended = crWaiting_ ? Ended::byItsOwnEnd : Ended::byTheData;
    if (readFault && ended == Ended::byTheData) {
      plan_.longLines_.drop();
      long_ = false;
    } else {
      endLong(ended);
    }
    return;
  }
  inMemory_ = false;
  if (pending_.empty()) return;
  size_t end = 0;
  size_t next = 0;
  (void)lineEnd(pending_.data(), pending_.size(), scanned_, More::none, end, next);
  // With no line end of its own, the line is the template's last.
  const Ended ended = end < pending_.size() ? Ended::byItsOwnEnd : Ended::byTheData;
  if (!(readFault && ended == Ended::byTheData)) plan_.writeLine({pending_.data(), end}, ended);
  pending_.clear();
  scanned_ = 0;
}

void TemplatePlan::Lines::startLong() {
  // Where the search stopped short of the end, the last byte is a CR that
  // ends the line, its LF (if any) not read yet.
  const bool crLast = scanned_ < pending_.size();
  if (!plan_.beginLongLine()) {
    inMemory_ = true;
    return;
  }
  const std::string_view content(pending_.data(), pending_.size() - (crLast ? 1 : 0));
  (void)plan_.longLines_.append(content);  // a failed write shows when it is read back
  lastRaw_ = content.empty() ? 0 : content.back();
  crWaiting_ = crLast;
  long_ = true;
  pending_.clear();
  scanned_ = 0;
}

std::string_view TemplatePlan::Lines::takeLong(std::string_view data) {
  if (data.empty()) return data;
  if (crWaiting_) {
    endLong(Ended::byItsOwnEnd);
    return data.substr(data[0] == kLineFeed ? 1 : 0);
  }
  // The line ends at a CR that is not right after a LF.
  size_t from = 0;
  for (;;) {
    const void* cr = std::memchr(data.data() + from, kCarriageReturn, data.size() - from);
    if (cr == nullptr) {
      (void)plan_.longLines_.append(data);
      lastRaw_ = data.back();
      return {};
    }
    const size_t k = static_cast<size_t>(static_cast<const char*>(cr) - data.data());
    if ((k > 0 ? data[k - 1] : lastRaw_) == kLineFeed) {
      from = k + 1;
      continue;
    }
    (void)plan_.longLines_.append(data.substr(0, k));
    if (k + 1 == data.size()) {
      crWaiting_ = true;
      return {};
    }
    endLong(Ended::byItsOwnEnd);
    return data.substr(k + (data[k + 1] == kLineFeed ? 2 : 1));
  }
}

void TemplatePlan::Lines::endLong(Ended ended) {
  plan_.writeLongLine(ended);
  long_ = false;
  crWaiting_ = false;
  lastRaw_ = 0;
}

void TemplatePlan::Lines::take(std::string_view data, bool final) {
  if (long_) {
    data = takeLong(data);
    if (long_ || data.empty()) return;
  }
  // Lines that lie whole in what was read are taken from it; the start of
  // a line whose end is still to come waits in pending_.
  const bool continuing = !pending_.empty();
  if (continuing) pending_.append(data);
  const std::string_view text = continuing ? std::string_view(pending_) : data;
  size_t pos = 0;
  size_t from = continuing ? scanned_ : 0;
  const More more = final ? More::none : More::mayFollow;
  // Lines that end with CR LF and hold neither a NUL nor a byte that can
  // begin a marker are their own bytes in the frame file: a run of them
  // is staged as it was read.
  size_t run = 0;
  // The next NUL, and the next such byte at or after `pos` (when not
  // below it), each looked for again only once it is passed.
  size_t nul = 0;
  size_t stop = 0;
  bool known = false;
  while (pos < text.size()) {
    if (!known || nul < pos) {
      const void* found = std::memchr(text.data() + pos, '\0', text.size() - pos);
      nul = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                             : text.size();
    }
    if (!known || stop < pos) stop = plan_.nextMarkerByte(text.data(), pos, nul);
    known = true;
    // Plain lines before both, many bytes at a time, join the run.
    if (from == 0) {
      const size_t plain = plainLinesEnd(text.data(), pos, stop);
      if (plain > pos) {
        pos = plain;
        continue;
      }
    }
    size_t end = 0;
    size_t next = 0;
    if (!lineEnd(text.data() + pos, text.size() - pos, from, more, end, next)) break;
    if (next != end + 2 || stop < pos + end) {
      if (run < pos) plan_.stage(text.substr(run, pos - run));
      plan_.writeLine(text.substr(pos, end), Ended::byItsOwnEnd);
      run = pos + next;
    }
    pos += next;
    from = 0;
  }
  if (run < pos) plan_.stage(text.substr(run, pos - run));
  scanned_ = from;
  if (continuing) {
    pending_.erase(0, pos);
  } else {
    pending_.assign(data.substr(pos));
  }
  if (pos > 0) inMemory_ = false;  // a new line has begun
  if (pending_.size() > plan_.longLine_ && !inMemory_) startLong();
}

std::string_view TemplatePlan::text(Pool pool, size_t offset, size_t length) const {
  const std::string& bytes = pool == Pool::source ? copy_ : extra_;
  return {bytes.data() + offset, length};
}

void TemplatePlan::literal(Pool pool, size_t offset, size_t length) {
  if (!pieces_.empty()) {
    Piece& last = pieces_.back();
    if (!last.exact && last.marker == kNoMarker && last.pool == pool &&
        last.offset + last.length == offset) {
      last.length += static_cast<uint32_t>(length);
      return;
    }
  }
  pieces_.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length), kNoMarker, pool,
                     false, Ended::byItsOwnEnd});
}

bool TemplatePlan::build(MarkerSet& markers) {
  pieces_.clear();
  // Room for a piece every 16 bytes; a denser plan grows.
  pieces_.reserve(std::min(budget_, sourceSize_) / 16 + 64);
  extra_.assign(kFrameLineEnd);  // line ends, for lines that differ from their source
  usedMarkers_.clear();
  finds_.resize(markers.size());
  for (size_t i = 0; i < markers.size(); ++i) finds_[i] = markers.find(i);
  built_ = false;

  const char* data = copy_.data();
  const size_t n = sourceSize_;
  // The next byte that can begin a marker and the next NUL at or after
  // `pos` (when not below it), each looked for again once passed. Lines
  // before both that end with CR LF are one literal run together.
  size_t marker = 0;
  size_t nul = 0;
  bool known = false;
  size_t pos = 0;
  while (pos < n) {
    if (!known || marker < pos) marker = nextMarkerByte(data, pos, n);
    if (!known || nul < pos) {
      const void* found = std::memchr(data + pos, '\0', n - pos);
      nul = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - data) : n;
    }
    known = true;
    const size_t plain = plainLinesEnd(data, pos, std::min(marker, nul));
    if (plain > pos) {
      literal(Pool::source, pos, plain - pos);
      pos = plain;
      continue;
    }
    pos = buildLine(markers, pos);
    if (pieces_.size() * sizeof(Piece) + extra_.size() > budget_) return false;
  }
  std::vector<bool> used(markers.size(), false);
  for (const Piece& piece : pieces_) {
    if (piece.marker != kNoMarker) used[piece.marker] = true;
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i]) usedMarkers_.push_back(i);
  }
  extra_.append(kPadding, '\0');
  built_ = true;
  return true;
}

size_t TemplatePlan::buildLine(MarkerSet& markers, size_t pos) {
  const char* data = copy_.data();
  const size_t n = sourceSize_;
  size_t from = 0;
  size_t end = 0;
  size_t next = 0;
  (void)lineEnd(data + pos, n - pos, from, More::none, end, next);
  Pool pool = Pool::source;
  size_t offset = pos;
  size_t length = end;
  if (std::memchr(data + pos, '\0', end) != nullptr) {
    pool = Pool::extra;
    offset = extra_.size();
    appendWithoutNul(extra_, data + pos, data + pos + end);
    length = extra_.size() - offset;
  }
  const bool endsWithCrLf = pool == Pool::source && next == end + 2;
  // With no line end of its own, the line is the template's last.
  const Ended ended = next > end ? Ended::byItsOwnEnd : Ended::byTheData;

  // A line that one scan cannot do is substituted in full at every frame;
  // the pieces made for it so far are dropped.
  const size_t before = pieces_.size();
  const Piece last = before > 0 ? pieces_.back() : Piece{};
  size_t kept = 0;  // the line's bytes before this are placed
  auto onCut = [&](const Cut& cut) {
    literal(pool, offset + kept, cut.begin - kept);
    pieces_.back().marker = static_cast<uint32_t>(cut.marker);
    kept = cut.end;
  };
  if (!markers.cuts(text(pool, offset, length), onCut)) {
    pieces_.resize(before);
    if (before > 0) pieces_.back() = last;
    pieces_.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length), kNoMarker,
                       pool, true, ended});
    return pos + next;
  }
  if (endsWithCrLf) {
    literal(pool, offset + kept, length - kept + 2);
  } else {
    if (kept < length) literal(pool, offset + kept, length - kept);
    const std::string_view ending =
        ended == Ended::byItsOwnEnd ? kFrameLineEnd : lastLineEnd(text(pool, offset, length));
    // The line end is a tail of the pool's first bytes.
    if (!ending.empty()) literal(Pool::extra, kFrameLineEnd.size() - ending.size(), ending.size());
  }
  return pos + next;
}

void TemplatePlan::flushStaging() {
  if (staged_ == 0) return;
  if (!writeFailed_ && trapped(files_->writeText(to_, {staging_.get(), staged_}), *faults_)) {
    writeFailed_ = true;
  }
  staged_ = 0;
}

void TemplatePlan::stage(std::string_view bytes) {
  if (writeFailed_) return;
  if (bytes.size() >= kLongRun) {
    flushStaging();
    if (!writeFailed_ && trapped(files_->writeText(to_, bytes), *faults_)) writeFailed_ = true;
    return;
  }
  std::memcpy(staging_.get() + staged_, bytes.data(), bytes.size());
  staged_ += bytes.size();
  if (staged_ >= flushAt_) flushStaging();
}

size_t TemplatePlan::nextMarkerByte(const char* data, size_t from, size_t n) const {
  const int only = markers_->onlyFirstByte();
  if (only >= 0) {
    const void* first = std::memchr(data + from, only, n - from);
    return first != nullptr ? static_cast<size_t>(static_cast<const char*>(first) - data) : n;
  }
  const std::array<bool, 256>& firstBytes = markers_->firstBytes();
  while (from < n && !firstBytes[static_cast<unsigned char>(data[from])]) ++from;
  return from;
}

bool TemplatePlan::beginLongLine() {
  return longLines_.begin(files_->folderOf(to_)).ok();
}

void TemplatePlan::writeLongLine(Ended ended) {
  // The line end follows the line as read, as for any other line (the one
  // rule of output/last_line_end.h, asked about the line's LF bytes).
  const std::string_view end =
      ended == Ended::byItsOwnEnd ? kFrameLineEnd
      : longLines_.endsWithLineFeed() ? lastLineEnd("\n")
      : longLines_.holdsLineFeed()    ? lastLineEnd("\n.")
                                      : lastLineEnd("");
  const Status written =
      longLines_.substitute(*markers_, [this](std::string_view bytes) { stage(bytes); });
  if (!written.ok()) {
    // The scratch file failed: the frame file cannot be had whole.
    if (!writeFailed_) trap(written, *faults_);
    files_->abandon(to_);
    writeFailed_ = true;
    return;
  }
  stage(end);
}

void TemplatePlan::writeLine(std::string_view content, Ended ended) {
  if (content.size() > longLine_ && beginLongLine()) {
    (void)longLines_.append(content);
    writeLongLine(ended);
    return;
  }
  line_.clear();
  appendWithoutNul(line_, content.data(), content.data() + content.size());
  const std::string_view end = ended == Ended::byItsOwnEnd ? kFrameLineEnd : lastLineEnd(line_);
  markers_->apply(line_);
  if (line_.size() + end.size() >= kLongRun) {
    stage(line_);
    stage(end);
    return;
  }
  line_.append(end);
  stage(line_);
}

void TemplatePlan::writePieces() {
  // Only the values that stand in the template are formatted; their bytes
  // are gathered with room to spare, like the pools'.
  values_.assign(markers_->size(), {});
  valueBytes_.clear();
  for (size_t i : usedMarkers_) {
    const std::string& value = (*markers_)[i].replacement;
    values_[i] = {static_cast<uint32_t>(valueBytes_.size()), static_cast<uint32_t>(value.size())};
    valueBytes_.append(value);
  }
  valueBytes_.append(kPadding, '\0');
  const char* const pools[] = {copy_.data(), extra_.data()};
  const char* const values = valueBytes_.data();
  // The usual piece, a short run and a short value, is copied straight
  // into the staging buffer, which has room for both past flushAt_. The
  // loop keeps its place in locals: the buffer's bytes may alias any
  // member, which would otherwise be stored and read again for each piece.
  char* const staging = staging_.get();
  const Value* const valueOf = values_.data();
  char* out = staging + staged_;
  const Piece* const end = pieces_.data() + pieces_.size();
  for (const Piece* piece = pieces_.data(); piece != end; ++piece) {
    if (piece->exact || piece->length >= kLongRun) {
      staged_ = static_cast<size_t>(out - staging);
      if (piece->exact) {
        writeLine(text(piece->pool, piece->offset, piece->length), piece->ended);
      } else {
        stage(text(piece->pool, piece->offset, piece->length));
      }
      if (writeFailed_) return;
      out = staging + staged_;
    } else {
      out = put(out, pools[static_cast<size_t>(piece->pool)] + piece->offset, piece->length);
    }
    if (piece->marker != kNoMarker) {
      const Value value = valueOf[piece->marker];
      if (value.length < kLongRun) {
        out = put(out, values + value.offset, value.length);
      } else {
        staged_ = static_cast<size_t>(out - staging);
        stage({values + value.offset, value.length});
        if (writeFailed_) return;
        out = staging + staged_;
      }
    }
    if (out >= staging + flushAt_) {
      staged_ = static_cast<size_t>(out - staging);
      flushStaging();
      if (writeFailed_) return;
      out = staging + staged_;
    }
  }
  staged_ = static_cast<size_t>(out - staging);
}

void TemplatePlan::begin(FileTable& files, int to, MarkerSet& markers, FaultStatus& faults,
                         uint64_t sourceBytes) {
  files_ = &files;
  to_ = to;
  markers_ = &markers;
  faults_ = &faults;
  writeFailed_ = false;
  // Room for the frame file whole, values a little longer than their
  // markers included, up to kMaxStaging; the buffer only grows.
  const uint64_t wanted = std::clamp<uint64_t>(sourceBytes + sourceBytes / 8 + 4096, kFlushAt,
                                               kMaxStaging);
  if (!staging_ || wanted > flushAt_) {
    flushAt_ = static_cast<size_t>(wanted);
    staging_ = std::make_unique_for_overwrite<char[]>(flushAt_ + 2 * kLongRun);
  }
  staged_ = 0;
}

void TemplatePlan::stream() {
  streaming_ = true;
  haveCopy_ = built_ = false;
  stamp_.reset();
  std::string().swap(copy_);
  std::string().swap(extra_);
  sourceSize_ = 0;
  pieces_ = {};
}

void TemplatePlan::writeCopy(MarkerSet& markers) {
  bool sameFinds = built_ && finds_.size() == markers.size();
  for (size_t i = 0; sameFinds && i < finds_.size(); ++i)
    sameFinds = finds_[i] == markers.find(i);
  if (markers.inOneScan() && (sameFinds || build(markers))) {
    writePieces();
    return;
  }
  Lines lines(*this);
  lines.feed({copy_.data(), sourceSize_});
  lines.finish(false);
  // A plan over its budget is given up.
  if (markers.inOneScan()) stream();
}

bool TemplatePlan::sourceUnchanged(FileTable& files, std::string_view name) {
  if (streaming_ || !haveCopy_ || !stamp_) return false;
  const std::optional<FileStamp> now = files.stampOf(name);
  return now && sameBytes(*stamp_, readAt_, *now);
}

void TemplatePlan::writeKnownFrame(FileTable& files, int to, MarkerSet& markers,
                                   FaultStatus& faults) {
  begin(files, to, markers, faults, sourceSize_);
  writeCopy(markers);
  flushStaging();
}

void TemplatePlan::streamFrame(FileTable& files, int from) {
  Lines lines(*this);
  bool readFault = false;
  for (bool ended = false; !ended;) {
    Result<std::string_view> read = files.readBytes(from);
    if (!read.ok()) {
      trap(Status(read.fault()), *faults_);
      readFault = true;
      break;
    }
    std::string_view bytes = read.value();
    if (bytes.empty()) break;
    if (const void* stop = std::memchr(bytes.data(), kEndOfData, bytes.size())) {
      bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char*>(stop) - bytes.data()));
      ended = true;
    }
    lines.feed(bytes);
  }
  lines.finish(readFault);
}

bool TemplatePlan::writeFrame(FileTable& files, int from, int to, MarkerSet& markers,
                              FaultStatus& faults) {
  // The stamp, taken when the source was opened, tells its size before a
  // byte is read: the buffers are sized from it.
  const std::optional<FileStamp> opened = files.stamp(from);
  const uint64_t size = opened ? opened->size : sourceSize_;
  // A source above the cap streams at once, holding none of its bytes.
  if (!streaming_ && size > cap_) stream();
  begin(files, to, markers, faults, streaming_ ? 0 : size);
  if (streaming_) {
    streamFrame(files, from);
    flushStaging();
    return true;
  }
  stamp_.reset();
  const size_t room = static_cast<size_t>(std::min<uint64_t>(size, cap_)) + kPadding;

  // Read the whole source, comparing it with the copy while it matches.
  // A source longer than the cap is written line by line as it is read.
  Lines lines(*this);
  bool same = haveCopy_;
  bool spilled = false;
  bool readFault = false;
  size_t matched = 0;
  fresh_.clear();
  if (!same) fresh_.reserve(room);
  for (bool ended = false; !ended;) {
    Result<std::string_view> read = files.readBytes(from);
    if (!read.ok()) {
      trap(Status(read.fault()), faults);
      readFault = true;
      break;
    }
    std::string_view bytes = read.value();
    if (bytes.empty()) break;
    // Bytes that are the copy's hold no Ctrl-Z, since the copy stops short
    // of one; the end of the data is looked for only in bytes that are not.
    if (same && bytes.size() <= sourceSize_ - matched &&
        std::memcmp(copy_.data() + matched, bytes.data(), bytes.size()) == 0) {
      matched += bytes.size();
      continue;
    }
    if (const void* stop = std::memchr(bytes.data(), kEndOfData, bytes.size())) {
      bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char*>(stop) - bytes.data()));
      ended = true;
    }
    if (same) {
      if (bytes.size() <= sourceSize_ - matched &&
          std::memcmp(copy_.data() + matched, bytes.data(), bytes.size()) == 0) {
        matched += bytes.size();
        continue;
      }
      same = false;
      fresh_.reserve(room);
      fresh_.assign(copy_, 0, matched);
    }
    if (!spilled && fresh_.size() + bytes.size() <= cap_) {
      fresh_.append(bytes);
      continue;
    }
    if (!spilled) {
      // Too long to plan: the run streams from now on.
      spilled = true;
      stream();
      lines.feed(fresh_);
      std::string().swap(fresh_);
    }
    lines.feed(bytes);
  }
  if (same && matched != sourceSize_) {
    same = false;
    fresh_.assign(copy_, 0, matched);
  }
  if (spilled) {
    lines.finish(readFault);
  } else if (readFault) {
    // What was read before the fault, line by line; the next frame reads
    // the source afresh.
    lines.feed(same ? std::string_view(copy_.data(), sourceSize_) : std::string_view(fresh_));
    lines.finish(true);
    haveCopy_ = built_ = false;
  } else {
    if (!same) {
      copy_.swap(fresh_);
      sourceSize_ = copy_.size();
      copy_.append(kPadding, '\0');
      haveCopy_ = true;
      built_ = false;
    }
    // The stamp was taken when the source was opened, before any byte was
    // read: a change made since moves it.
    stamp_ = files.stamp(from);
    readAt_ = FileTable::clock();
    writeCopy(markers);
  }
  flushStaging();
  std::string().swap(fresh_);
  return true;
}

}  // namespace kvx
