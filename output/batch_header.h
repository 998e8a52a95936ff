// The two lines that open every batch file kvx writes, which kvx-run's
// reader checks (ignoring case) before it reads the rest.
#pragma once

#include <string_view>

namespace kvx {

inline constexpr std::string_view kBatchHeader[] = {"@echo off", "REM KVX Kavex animation file"};

}  // namespace kvx
