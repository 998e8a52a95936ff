// Writes a benchmark workload: the control file BENCH.KVX and the source
// file BENCH.000, in a given folder.
//
//   kvx_bench_generate lines  FRAMES FOLDER   2,000 lines of 60 bytes (120,000
//                                            bytes), markers on one line in ten
//   kvx_bench_generate oneline FRAMES FOLDER one line of 1 MiB holding 50,000
//                                            markers
//   kvx_bench_generate sized FRAMES FOLDER BYTES SPACING VARIABLES [zip]
//                                            lines of 58 bytes and CR LF up to
//                                            BYTES, a marker every SPACING
//                                            bytes (0: none), VARIABLES
//                                            variables (1 to 50); with "zip"
//                                            the control file says ZIP=ON
//   kvx_bench_generate sparse FRAMES FOLDER BYTES
//                                            one line of BYTES bytes: a
//                                            marker, a hole (NUL bytes, which
//                                            reading drops), a marker, CR LF
//
// The control files define 50 variables, 25 keyframed with 50 keys each and
// 25 repeating (sized: the first VARIABLES of them). The output depends
// only on the arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kVariables = 25;  // of each kind
constexpr int kKeys = 50;

std::string keyName(int v) {
  char name[16];
  std::snprintf(name, sizeof name, "!K%02d", v);
  return name;
}

std::string repeatName(int v) {
  char name[16];
  std::snprintf(name, sizeof name, "!R%02d", v);
  return name;
}

std::string controlFile(int frames, int variables = 2 * kVariables, bool zip = false) {
  std::string text = "/ Benchmark workload: 25 keyframed and 25 repeating variables.\r\n";
  text += "FRAMES=" + std::to_string(frames) + "\r\n";
  text += "COMMAND=render +Ibench.var +Oframe.tga\r\n";
  if (zip) text += "ZIP=ON\r\n";
  char line[96];
  for (int v = 1; v <= std::min(kVariables, variables); ++v) {
    for (int k = 0; k < kKeys; ++k) {
      const int frame = 1 + k * 20 + v % 7;  // 1 to 987, the same for every run
      const double value = ((v * 7919 + k * 104729) % 200000) / 37.0 - 2500.0;
      std::snprintf(line, sizeof line, "%s %d %.4f\r\n", keyName(v).c_str(), frame, value);
      text += line;
    }
  }
  for (int v = 1; v <= variables - kVariables; ++v) {
    std::snprintf(line, sizeof line, "%s REP %d %.3f %d 1 %d\r\n", repeatName(v).c_str(), v,
                  v * 13.7, 5 + v, v);
    text += line;
  }
  return text;
}

// The name of marker number i: every variable in turn (the first
// `variables` of them), then the frame and extension markers; every third
// one in lower case, as templates mix cases.
std::string markerName(int i, int variables = 2 * kVariables) {
  const int slot = i % (variables + 2);
  std::string name = slot < std::min(kVariables, variables) ? keyName(slot + 1)
                     : slot < variables                    ? repeatName(slot - kVariables + 1)
                     : slot == variables                   ? std::string("!FRAME")
                                                           : std::string("!EXT");
  if (i % 3 == 0) {
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return name;
}

// 2,000 lines of 58 bytes and CR LF; every tenth line holds four markers.
std::string manyLines() {
  std::string text;
  char line[128];
  int marker = 0;
  for (int i = 0; i < 2000; ++i) {
    if (i % 10 == 0) {
      const std::string a = markerName(marker++), b = markerName(marker++);
      const std::string c = markerName(marker++), d = markerName(marker++);
      std::snprintf(line, sizeof line, "#declare P%04d = <%s, %s, %s> * %s;", i, a.c_str(),
                    b.c_str(), c.c_str(), d.c_str());
    } else {
      std::snprintf(line, sizeof line, "  sphere { <%d, %d.5, %d>, 0.25 texture { T%03d } }",
                    i % 97, i % 13, -(i % 31), i % 211);
    }
    std::string content = line;
    content.resize(58, ' ');
    text += content;
    text += "\r\n";
  }
  return text;
}

// One line of 1 MiB with 50,000 markers spread evenly, then CR LF.
std::string oneLongLine() {
  constexpr size_t kLength = 1 << 20;
  constexpr int kMarkers = 50000;
  const char filler[] = " + 0.25 * y - z ";
  std::string text;
  text.reserve(kLength + 2);
  for (int i = 0; i < kMarkers; ++i) {
    text += markerName(i);
    const size_t stop = (static_cast<size_t>(i) + 1) * kLength / kMarkers;
    for (size_t k = 0; text.size() < stop; ++k) text += filler[k % (sizeof filler - 1)];
  }
  text += "\r\n";
  return text;
}

// Lines of 58 bytes and CR LF up to `bytes`, with a marker every `spacing`
// bytes (none for 0); a marker never straddles a line end.
std::string sized(size_t bytes, size_t spacing, int variables) {
  const char filler[] = "  sphere { <1, 2.5, -3>, 0.25 texture { T042 } } // pad   ";
  std::string text;
  text.reserve(bytes + 64);
  int marker = 0;
  size_t nextMarker = spacing;
  while (text.size() < bytes) {
    std::string content;
    for (size_t k = 0; content.size() < 58; ++k) {
      if (spacing > 0 && text.size() + content.size() >= nextMarker && content.size() + 7 <= 58) {
        content += markerName(marker++, variables);
        nextMarker += spacing;
      } else {
        content += filler[k % 58];
      }
    }
    content.resize(58, ' ');
    text += content;
    text += "\r\n";
  }
  return text;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// `head`, a hole up to `bytes` less the tail, then `tail`: the bytes
// between are never written, so the file system keeps them as a hole.
bool writeSparse(const std::string& path, const std::string& head, unsigned long long bytes,
                 const std::string& tail) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
  // Seeks of at most 1 GiB each, which any long offset holds.
  for (unsigned long long at = head.size(); ok && at < bytes - tail.size();) {
    const unsigned long long step = std::min<unsigned long long>(bytes - tail.size() - at, 1ull << 30);
    ok = std::fseek(file, static_cast<long>(step), SEEK_CUR) == 0;
    at += step;
  }
  ok = ok && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool isSized = argc >= 7 && argc <= 8 && std::strcmp(argv[1], "sized") == 0;
  if (argc == 5 && std::strcmp(argv[1], "sparse") == 0) {
    const std::string folder = argv[3];
    const unsigned long long bytes = std::strtoull(argv[4], nullptr, 10);
    const std::string head = "a " + keyName(1) + " b";
    const std::string tail = "c " + keyName(1) + " d\r\n";
    if (bytes < head.size() + tail.size() ||
        !writeFile(folder + "/BENCH.KVX", controlFile(std::atoi(argv[2]))) ||
        !writeSparse(folder + "/BENCH.000", head, bytes, tail)) {
      std::fprintf(stderr, "kvx_bench_generate: cannot write into %s\n", folder.c_str());
      return 1;
    }
    return 0;
  }
  if (!isSized && (argc != 4 || (std::strcmp(argv[1], "lines") != 0 && std::strcmp(argv[1], "oneline") != 0))) {
    std::fprintf(stderr,
                 "usage: kvx_bench_generate lines|oneline FRAMES FOLDER\n"
                 "       kvx_bench_generate sized FRAMES FOLDER BYTES SPACING VARIABLES [zip]\n"
                 "       kvx_bench_generate sparse FRAMES FOLDER BYTES\n");
    return 2;
  }
  const int frames = std::atoi(argv[2]);
  const std::string folder = argv[3];
  std::string source;
  std::string control;
  if (isSized) {
    const int variables = std::max(1, std::min(2 * kVariables, std::atoi(argv[6])));
    source = sized(std::strtoull(argv[4], nullptr, 10), std::strtoull(argv[5], nullptr, 10), variables);
    control = controlFile(frames, variables, argc == 8 && std::strcmp(argv[7], "zip") == 0);
  } else {
    source = std::strcmp(argv[1], "lines") == 0 ? manyLines() : oneLongLine();
    control = controlFile(frames);
  }
  if (!writeFile(folder + "/BENCH.KVX", control) ||
      !writeFile(folder + "/BENCH.000", source)) {
    std::fprintf(stderr, "kvx_bench_generate: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
