// Whether a text is one well-formed JSON document (RFC 8259): the report
// formats of kvx-check are read by other programs.
#pragma once

#include <string>
#include <string_view>

namespace kvx::fuzz {

// Empty when `text` is one JSON value with nothing but white space around
// it, in valid UTF-8; otherwise what is wrong and at which byte.
std::string jsonProblem(std::string_view text);

}  // namespace kvx::fuzz
