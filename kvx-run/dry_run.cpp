#include "kvx-run/dry_run.h"

#include <cstdio>

#include "text/command_line.h"

namespace kvx::run {

bool plainCommand(std::string_view command) {
  bool any = false;
  for (const char c : command) {
    if (c == ' ') continue;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '/' ||
                       c == '+' || c == ',' || c == ':' || c == '@' || c == '%' || c == '=';
    if (!plain) return false;
    any = true;
  }
  return any;
}

std::string dryRunLine(const DryRunFrame& frame) {
  std::string line = "cd " + shellWord(frame.folder) + " && " + frame.putInPlace;
  if (frame.command.find_first_not_of(' ') == std::string::npos) return line + "\n";
  char ext[8];
  std::snprintf(ext, sizeof ext, "%03d", frame.frame);
  line += " && KVX_FRAME=" + std::to_string(frame.frame) + " KVX_EXT=" + ext +
          " KVX_FILE=" + shellWord(frame.frameFile) + " KVX_VAR=" + shellWord(frame.variable) +
          " ";
  if (plainCommand(frame.command)) return line + frame.command + "\n";
  return line + "sh -c " + shellWord(frame.command) + "\n";
}

}  // namespace kvx::run
