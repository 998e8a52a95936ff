#include "kvx-check/lsp/framing.h"

#include <algorithm>
#include <cstdlib>

#include "text/strings.h"

namespace kvx::check::lsp {
namespace {

// One header line without its line end; false at the end of the stream.
bool readHeaderLine(std::FILE* in, std::string& line) {
  line.clear();
  for (;;) {
    const int c = std::getc(in);
    if (c == EOF) return false;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

ReadOutcome readMessage(std::FILE* in, std::string& body) {
  std::string line;
  size_t length = 0;
  bool lengthGiven = false;
  bool any = false;
  for (;;) {
    if (!readHeaderLine(in, line)) return ReadOutcome::endOfInput;
    if (line.empty()) {
      if (!any) continue;  // stray line ends between messages
      break;
    }
    any = true;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (upperCase(line.substr(0, colon)) != "CONTENT-LENGTH") continue;
    const std::string value(trimBlanks(std::string_view(line).substr(colon + 1)));
    char* end = nullptr;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    lengthGiven = !value.empty() && end != nullptr && *end == '\0' && n <= (1ull << 31);
    length = lengthGiven ? static_cast<size_t>(n) : 0;
  }
  if (!lengthGiven) return ReadOutcome::badHeader;
  // Read as it comes, so that a length the bytes do not bear out takes no
  // more memory than the bytes that came.
  body.clear();
  char chunk[65536];
  while (body.size() < length) {
    const size_t want = std::min(sizeof chunk, length - body.size());
    const size_t got = std::fread(chunk, 1, want, in);
    body.append(chunk, got);
    if (got < want) return ReadOutcome::endOfInput;
  }
  return ReadOutcome::message;
}

bool writeMessage(std::FILE* out, std::string_view body) {
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
         std::fwrite(body.data(), 1, body.size(), out) == body.size() && std::fflush(out) == 0;
}

}  // namespace kvx::check::lsp
