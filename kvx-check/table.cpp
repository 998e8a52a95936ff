/*
 * Builds the whole table as one string, header first. Variables are numbered from 1 in
 * definedTable, while frames.values and frames.rendered count from 0 and are read at the same
 * index.
 */
#include "kvx-check/table.h"

#include "text/numbers.h"

namespace kvx::check {
namespace {

void appendField(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  // Inner quotes are doubled: a"b becomes "a""b".
  for (char ch : field) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

}  // namespace

std::string valueTable(const ControlFile& c) {
  std::string out = "frame";
  for (int n = 1; n <= c.definedTable.count; ++n) {
    out += ',';
    appendField(out, c.definedTable[n].name);
  }
  out += ",rendered\n";
  // A stop frame below 1 must become 0 before the cast, since a negative one would turn into a
  // huge size.
  const size_t stop = c.settings.stopFrame < 1 ? 0 : static_cast<size_t>(c.settings.stopFrame);
  for (size_t f = 0; f < c.frames.values.size() && f < stop; ++f) {
    out += std::to_string(f + 1);
    for (float value : c.frames.values[f]) {
      out += ',';
      appendSingle(out, value);
    }
    out += c.frames.rendered[f] ? ",yes\n" : ",no\n";
  }
  return out;
}

}  // namespace kvx::check
