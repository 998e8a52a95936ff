// The language server's messages on a byte stream: JSON-RPC bodies, each
// after a "Content-Length: N" header and an empty line (CR LF line ends;
// other headers, such as Content-Type, are read and left aside).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kvx::check::lsp {

enum class ReadOutcome { message, endOfInput, badHeader };

// Reads the next message's body into `body`: endOfInput at the end of the
// stream (or within a message, which cannot be answered), badHeader for a
// header block without a length.
ReadOutcome readMessage(std::FILE* in, std::string& body);

// Writes one message and flushes it; false when it could not be written.
bool writeMessage(std::FILE* out, std::string_view body);

}  // namespace kvx::check::lsp
