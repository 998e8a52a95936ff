// Pieces of the batch files that complete runs are expected to write.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/harness.h"

namespace kvx::e2e {

inline const std::string kHeader = crlf({"@echo off", "REM KVX Kavex animation file"});

// The three-digit extension of a frame.
inline std::string extension(int frame) {
  const std::string digits = "00" + std::to_string(frame);
  return digits.substr(digits.size() - 3);
}

// The blocks of frames 1 and 2 of a run without JUMP_START, ZIP and COMMAND.
inline std::string copyBlocks(std::string_view prefix, std::string_view variableFile) {
  const std::string p(prefix), v(variableFile);
  return crlf({"  copy " + p + "001 " + v, "  ", "  copy " + p + "002 " + v, "  "});
}

// The closing lines of a JUMP_START batch file.
inline std::string trailer(std::string_view start, std::string_view stop, std::string_view base) {
  const std::string rule = "  echo " + std::string(54, '-');
  return crlf({"GOTO Done", ":WarningMsg",
               "  echo You have tried to start at a frame that is not part of",
               "  echo this batch file. This batch file renders frames " + std::string(start),
               "  echo through " + std::string(stop) + " only.", rule,
               "  echo Usage:", "  echo " + std::string(base) + " [startframe [ stopframe]]", rule,
               "  echo Both startframe and stopframe are optional. If you use",
               "  echo a stopframe you must specify a startframe.", "  GOTO Quit", ":Done",
               "  echo Batch job complete.", "  if not {%1}=={} echo Start frame this run = %1",
               "  if not {%2}=={} echo Stop frame this run  = %2", ":Quit"});
}

}  // namespace kvx::e2e
