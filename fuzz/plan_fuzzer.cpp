// libFuzzer target: frame files from the template plan against the
// line-by-line path.
//
// The input picks the indicator, up to eight variables (names from a small
// alphabet, values whose texts hold digits, ".", "-", "E" and "+"), three
// frames (the character marker's frames included), the plan's cap, its
// budget and how its reads are cut into pieces, whether the source changes
// at the second frame, whether lines are long (a small bound on a line
// held in memory and on what a streamed pass over a longer one holds, few
// line ends, the template repeated), and a template made of marker bytes,
// the built-in words, CR, LF, NUL and Ctrl-Z. Every frame is written both
// ways, through real files, and the two frame files must be the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/variables.h"
#include "fuzz/input_bytes.h"
#include "output/frame_context.h"
#include "output/last_line_end.h"
#include "output/long_line.h"
#include "output/substitute.h"
#include "output/template_plan.h"
#include "text/console.h"
#include "text/files.h"

namespace {

constexpr char kIndicators[] = "!5.-E1#@A";
constexpr char kNameBytes[] = "5-.1EXAF!@";
constexpr char kTextBytes[] = "!5-.1EeXxAF+RMTSCI@a\r\n\r\n\0\x1a ";
constexpr float kValues[] = {0, 1, -55, 0.11f, 1e10f, -1.5e-7f, 12, 5, 123456789.0f, 0.5f, -1, 15};
constexpr size_t kPieces[] = {SIZE_MAX, 1, 2, 3, 7, 64};

using Reader = kvx::fuzz::InputBytes;

// A folder of this run's own, with a name the naming rules take as it is.
std::string folder;

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The line-by-line path: read a line, substitute it, write it and its line
// end.
void lineByLine(kvx::FileTable& files, kvx::MarkerSet& markers, std::string& line) {
  for (;;) {
    kvx::Result<bool> atEnd = files.atEndOfFile(1);
    if (!atEnd.ok() || atEnd.value()) break;
    if (!files.readLine(1, line).ok()) break;
    const std::string_view end = files.lineEnded(1) ? kvx::kFrameLineEnd : kvx::lastLineEnd(line);
    markers.apply(line);
    (void)files.writeText(2, line);
    (void)files.writeText(2, end);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where the host has such a folder: a disk's writeback of the
  // many rewritten files would set the pace.
  char shm[] = "/dev/shm/KPXXXXXX";
  char tmp[] = "/tmp/KPXXXXXX";
  char* pattern = ::access("/dev/shm", W_OK) == 0 ? shm : tmp;
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  folder = pattern;
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const std::string indicator(1, kIndicators[in.next() % (sizeof kIndicators - 1)]);
  const uint8_t flags = in.next();
  const size_t cap = (flags & 1) != 0 ? 1 + in.next() % 64 : kvx::TemplatePlan::kDefaultCap;
  const size_t piece = kPieces[(flags >> 1) % (sizeof kPieces / sizeof kPieces[0])];
  const bool changes = (flags & 0x10) != 0;
  // Long lines: a small bound on the line held in memory and on the bytes a
  // streamed pass holds, a template with few line ends, repeated.
  const bool longLines = (flags & 0x20) != 0;
  const size_t longLine = longLines ? 1 + in.next() % 48 : kvx::TemplatePlan::kDefaultLongLine;
  const size_t window = longLines ? 16 + in.next() % 48 : kvx::LongLine::kDefaultWindow;
  const int repeats = longLines ? 1 + in.next() % 16 : 1;
  // A small budget for the plan's bytes, which a plan over it gives up.
  const size_t budget =
      (flags & 0x40) != 0 ? 16 * (1 + in.next() % 64) : kvx::TemplatePlan::kPlanBudget;

  kvx::VariableTable table;
  table.count = static_cast<int16_t>(1 + in.next() % 8);
  for (int v = 1; v <= table.count; ++v) {
    std::string name = indicator;
    for (int k = in.next() % 4; k > 0; --k) name += kNameBytes[in.next() % (sizeof kNameBytes - 1)];
    table[v].name = name;
    table[v].currentValue = kValues[in.next() % (sizeof kValues / sizeof kValues[0])];
  }
  int16_t frames[3];
  for (int16_t& frame : frames) {
    const int low = in.next();
    frame = static_cast<int16_t>(1 + (low | in.next() << 8) % 999);
  }
  std::string source;
  while (in.size > 0) {
    char b = kTextBytes[in.next() % (sizeof kTextBytes - 1)];
    if (longLines && b == '\r' && in.next() % 8 != 0) b = ' ';
    source += b;
  }
  const std::string once = source;
  for (int r = 1; r < repeats && source.size() < (1u << 16); ++r) source += once;
  const std::string changed = source + "\r\n" + indicator + "X\n\r" + indicator + "FRAME";

  // One table for the whole session: its listings and buffers carry no
  // state from one input to the next that could change what is written.
  static kvx::Console console = kvx::Console::capturing();
  static kvx::FileTable files(console);
  kvx::TemplatePlan plan(cap, piece, longLine, window, budget);
  kvx::MarkerSet markers;
  kvx::FaultStatus faults;
  std::string line;
  const std::string src = folder + "/SRC.TXT";
  for (int f = 0; f < 3; ++f) {
    {
      std::ofstream out(src, std::ios::binary | std::ios::trunc);
      out << (changes && f == 1 ? changed : source);
    }
    markers.prepare(kvx::makeFrameContext(frames[f]), kvx::BuiltInMarkers::replaced, indicator,
                    table);

    if (!files.openForReading(src, 1).ok() || !files.openForWriting(folder + "/EXACT.TXT", 2).ok()) {
      std::abort();
    }
    lineByLine(files, markers, line);
    (void)files.finish(2);
    files.closeAll();

    if (!files.openForReading(src, 1).ok() || !files.openForWriting(folder + "/PLAN.TXT", 2).ok()) {
      std::abort();
    }
    (void)plan.writeFrame(files, 1, 2, markers, faults);
    lineByLine(files, markers, line);  // what the plan left, as the frame file's writer does
    (void)files.finish(2);
    files.closeAll();

    const std::string expected = slurp(folder + "/EXACT.TXT");
    const std::string got = slurp(folder + "/PLAN.TXT");
    const std::string& read = changes && f == 1 ? changed : source;
    if (expected.empty() && !read.empty() && read[0] != '\x1a') {
      std::fprintf(stderr, "TemplatePlan check: the line-by-line frame file is empty\n");
      std::abort();
    }
    if (got != expected) {
      std::fprintf(stderr,
                   "TemplatePlan differs: indicator <%s> frame %d cap %zu piece %zu long line %zu"
                   " window %zu budget %zu\n",
                   indicator.c_str(), frames[f], cap, piece, longLine, window, budget);
      for (size_t i = 0; i < markers.size(); ++i) {
        std::fprintf(stderr, " marker <%s> -> <%s>\n", markers[i].find.c_str(),
                     markers[i].replacement.c_str());
      }
      std::fprintf(stderr, " got %zu bytes, expected %zu\n", got.size(), expected.size());
      std::abort();
    }
  }
  return 0;
}
