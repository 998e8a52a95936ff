// Where a document's bytes stand as the editor counts them.
//
// The editor's text arrives as UTF-8 and is checked as those bytes. Lines
// end at CR LF, CR or LF, as both kvx's control-file reader and the
// protocol count them. A position's character counts UTF-16 code units
// unless the client and the server agreed on UTF-8, where it counts bytes.
// A byte that is not part of valid UTF-8 (a code page 437 byte of a
// template) counts as one unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::check::lsp {

enum class PositionUnit { utf16, utf8 };

// The lines of a text, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text);

// The character at which the byte offset `bytes` of `line` stands.
size_t characterOf(std::string_view line, size_t bytes, PositionUnit unit);

// The byte offset in `line` of character `character` (the line's length
// past its end).
size_t byteOf(std::string_view line, size_t character, PositionUnit unit);

}  // namespace kvx::check::lsp
