// The frame files' template, split once per run.
//
// While the source's stamp says it is unchanged since it was last read
// (sourceUnchanged), a frame is written from the plan's copy without
// reading it; otherwise the source is read and compared with the copy.
// While the bytes are the same, a frame file is assembled from the plan:
// the template's lines, split by the reader's rules, as literal runs and
// the places where markers stand, so that a frame only formats its
// values. A line whose result one scan of the markers cannot give for
// every value (MarkerSet::cuts) is kept whole and substituted at every
// frame, as the line-by-line path does; so are all lines of a frame whose
// markers are not applied in one scan. A changed source gives its new
// bytes' frame file and a new plan. A source longer than the cap, or one
// whose plan would take more than kPlanBudget bytes, is substituted line
// by line as it is read, and the run streams from then on. A line longer
// than longLine_ is substituted from scratch files (output/long_line.h),
// so memory stays bounded whatever the lines.
//
// The plan's buffers are sized from the source's size before it is read,
// and a frame file that fits in the staging buffer (kMaxStaging) is handed
// to the channel in one write.
//
// Every frame file is byte for byte what reading the source line by line,
// applying the markers to each line and writing it with a CR LF gives (the
// template's last line with the line end of output/last_line_end.h when it
// has none of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/long_line.h"
#include "output/substitute.h"
#include "text/fault.h"
#include "text/files.h"

namespace kvx {

class TemplatePlan {
 public:
  // Sources up to this size are planned; the plan holds one copy of them.
  static constexpr size_t kDefaultCap = size_t{4} << 20;
  // A plan's pieces and the line contents it keeps apart from the copy
  // (lines that held NUL bytes) take at most this many bytes: a source
  // that needs more streams.
  static constexpr size_t kPlanBudget = size_t{16} << 20;
  // The staging buffer holds a frame file of up to this many bytes whole.
  static constexpr size_t kMaxStaging = size_t{2} << 20;

  // `cap` bounds the planned source; `feedPiece` cuts what is read into
  // pieces of at most that many bytes before it is split into lines (tests
  // use it to try every way a read can end inside a line).
  // Lines longer than this are substituted from a scratch file.
  static constexpr size_t kDefaultLongLine = size_t{1} << 20;

  TemplatePlan() : TemplatePlan(kDefaultCap) {}
  // `longLine` and `window` bound a line held in memory and the bytes a
  // long line's passes hold (LongLine); `budget` the plan's bytes
  // (kPlanBudget); tests make them small.
  explicit TemplatePlan(size_t cap, size_t feedPiece = SIZE_MAX,
                        size_t longLine = kDefaultLongLine,
                        size_t window = LongLine::kDefaultWindow, size_t budget = kPlanBudget);

  // Writes the frame file on channel `to` from the source open on channel
  // `from`, through `markers`, prepared for the frame. False, with nothing
  // read, once the run streams: the caller then copies line by line. True
  // when the source has been read to the end of its data (or to a read
  // fault, recorded in `faults`) and its lines written; a write that fails
  // is recorded in `faults` and ends the writing.
  bool writeFrame(FileTable& files, int from, int to, MarkerSet& markers, FaultStatus& faults);

  // Whether the source named `name` still holds the bytes of the plan's
  // copy, by its stamp alone (one look, no open and no read): the stamp
  // kept when the copy was last read is the source's stamp now, and was
  // not taken too close to the read to be trusted (sameBytes).
  bool sourceUnchanged(FileTable& files, std::string_view name);
  // Writes the frame file on channel `to` from the plan's copy, once
  // sourceUnchanged has said it is the source's bytes.
  void writeKnownFrame(FileTable& files, int to, MarkerSet& markers, FaultStatus& faults);

  // Whether the plan has been given up for the rest of the run.
  bool streams() const { return streaming_; }

 private:
  enum class Pool : uint8_t { source, extra };
  // How a line ends: by a line end of its own, or (the template's last
  // line only) by the end of the data.
  enum class Ended : uint8_t { byItsOwnEnd, byTheData };
  // A literal run [offset, offset + length) of a pool, then the
  // replacement of `marker` when it is not kNoMarker; or, with `exact`, a
  // line's content to be substituted in full.
  struct Piece {
    uint32_t offset;
    uint32_t length;
    uint32_t marker;
    Pool pool;
    bool exact;
    Ended ended;  // with `exact`: how the line ends
  };
  static constexpr uint32_t kNoMarker = UINT32_MAX;

  // Splits what is read into lines and writes each, substituted in full.
  class Lines {
   public:
    explicit Lines(TemplatePlan& plan) : plan_(plan) {}
    void feed(std::string_view data);
    // The data ended; after a read fault, a last line without its line end
    // was not read whole and is dropped.
    void finish(bool readFault);

   private:
    void take(std::string_view data, bool final);
    // A line longer than the plan's longLine_ goes on in the plan's
    // LongLine: startLong moves it there, takeLong adds what is read until
    // the line ends and gives what follows it.
    void startLong();
    std::string_view takeLong(std::string_view data);
    void endLong(Ended ended);
    TemplatePlan& plan_;
    std::string pending_;  // the start of a line whose end is not read yet
    size_t scanned_ = 0;  // where the search for its end goes on
    bool long_ = false;   // the line goes on in the plan's LongLine
    bool inMemory_ = false;  // the line stays in pending_ (no scratch file)
    bool crWaiting_ = false;  // the long line's ending CR was the last byte read
    char lastRaw_ = 0;       // the long line's last byte read
  };

  // `sourceBytes`: the source's size, for the staging buffer's.
  void begin(FileTable& files, int to, MarkerSet& markers, FaultStatus& faults,
             uint64_t sourceBytes);
  void writeCopy(MarkerSet& markers);
  // False when the plan would take more than kPlanBudget bytes.
  bool build(MarkerSet& markers);
  // Plans the line at `pos` and gives the start of the next one.
  size_t buildLine(MarkerSet& markers, size_t pos);
  // Gives up the plan for the rest of the run.
  void stream();
  void literal(Pool pool, size_t offset, size_t length);
  void writePieces();
  void writeLine(std::string_view content, Ended ended);
  // The first byte that can begin a marker in data[from, n), or n.
  size_t nextMarkerByte(const char* data, size_t from, size_t n) const;
  // Substitutes and writes the line gathered in longLine_.
  void writeLongLine(Ended ended);
  // Begins a line in longLine_, beside the frame file; false when no
  // scratch file can be made there (the line is then held in memory).
  bool beginLongLine();
  // Reads the source to its end in the channel's pieces, line by line.
  void streamFrame(FileTable& files, int from);
  void stage(std::string_view bytes);
  void flushStaging();
  std::string_view text(Pool pool, size_t offset, size_t length) const;

  size_t cap_;
  size_t budget_;
  size_t feedPiece_;
  size_t longLine_;  // lines longer than this are substituted from disk
  LongLine longLines_;
  bool streaming_ = false;
  bool haveCopy_ = false;  // copy_ holds the source as last read
  bool built_ = false;  // pieces_ are built for finds_
  std::string copy_;  // the source's bytes, then padding
  // The source's stamp when copy_ was last read, and when that read ended.
  std::optional<FileStamp> stamp_;
  int64_t readAt_ = 0;
  size_t sourceSize_ = 0;
  std::string fresh_;  // a changed source's bytes, while they are read
  std::string extra_;  // line contents that differ from their source bytes
  std::vector<Piece> pieces_;
  std::vector<std::string> finds_;
  std::vector<size_t> usedMarkers_;

  // The frame being written.
  FileTable* files_ = nullptr;
  int to_ = 0;
  MarkerSet* markers_ = nullptr;
  FaultStatus* faults_ = nullptr;
  bool writeFailed_ = false;
  struct Value {
    uint32_t offset;
    uint32_t length;
  };
  std::vector<Value> values_;  // in valueBytes_, by marker
  std::string valueBytes_;
  // Bytes gathered for the frame file: flushAt_ and room for two short
  // pieces (and the bytes put() writes past them) beyond it. flushAt_ is
  // set from the source's size, so that a frame file goes in one write.
  std::unique_ptr<char[]> staging_;
  size_t flushAt_ = 0;
  size_t staged_ = 0;
  std::string line_;
};

}  // namespace kvx
