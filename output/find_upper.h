// The search that replaceAll and the streamed passes over long lines share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

constexpr size_t kNoPlace = std::string::npos;

// The first position at or after `from` where the upper-cased bytes of
// data[from, end) hold the upper-case `find` whole, or kNoPlace.
size_t findUpper(const char* data, size_t from, size_t end, std::string_view find);

}  // namespace kvx
