// Which findings a check reports.
//
// The command line gives the lowest severity reported and codes to
// silence (--disable) or to report wherever they are silenced (--enable);
// the control file's own comments silence codes for their next line that
// is not a comment ("/ kvx-check: disable=KVX123,KVX124") or for the whole
// check ("disable-file=", which takes in the template's findings too).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kvx-check/check.h"

namespace kvx::check {

struct Selection {
  Severity lowest = Severity::note;
  std::set<Code> disabled;
  std::set<Code> enabled;
};

// "KVX101,KVX102" as codes; nullopt, with the word that is no code in
// `bad`, otherwise.
std::optional<std::vector<Code>> codeList(std::string_view list, std::string& bad);

// Whether a "disable=" comment of `c` silences `f` at its own line.
bool silencedAtItsLine(const ControlFile& c, const Finding& f);

// Leaves out of `c.findings` what `selection` and the file's comments
// silence. A comment word that is no code is told as a note of its own.
void applySelection(Check& c, const Selection& selection);

}  // namespace kvx::check
