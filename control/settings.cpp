/*
 * Turns a run's argument into the control file's name, then derives the default names of the run's
 * other files from it.
 */
#include "control/settings.h"

#include "text/files.h"
#include "text/strings.h"

namespace kvx {

RunSettings defaultSettings(const std::string& controlFileName) {
  RunSettings s;
  s.controlFileName = controlFileName;
  s.baseName = controlFileName.substr(0, controlFileName.find('.', ownNameStart(controlFileName)));
  s.batchFileName = s.baseName + ".BAT";
  s.sourceFileName = s.baseName + ".000";
  s.frameFilePrefix = s.baseName + ".";
  s.variableFileName = s.baseName + ".VAR";
  return s;
}

std::string controlFileNameFor(std::string_view argument) {
  // The view that withoutCurrentFolder returns points into the temporary upper-cased text, so it
  // must be copied into name within this statement.
  std::string name(withoutCurrentFolder(upperCase(trimLeft(argument))));
  if (!holds(std::string_view(name).substr(ownNameStart(name)), '.')) name += ".KVX";
  return name;
}

std::string_view withoutCurrentFolder(std::string_view argument) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  std::string_view rest = argument;
  while (rest.size() >= 2 && rest[0] == '.' && separator(rest[1])) {
    size_t next = 2;
    while (next < rest.size() && separator(rest[next])) ++next;
    // For "./" alone nothing would remain, so the text stays whole; ".//./A" loses ".//", then
    // "./".
    if (next == rest.size()) break;
    rest.remove_prefix(next);
  }
  return rest;
}

}  // namespace kvx
