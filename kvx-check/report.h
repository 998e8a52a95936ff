// The report of a check, in one of four forms.
//
// text: "FILE:LINE:COL: error|warning|note: message [KVX101]", then the line
// as read and a caret under the column, and a count line per control file
// that has an error or a warning; gcc: the first line of each finding
// alone, as editors parse it; json: per control file {"file", "errors",
// "warnings", "notes", "findings": [...]} (an array of them for several
// files), each finding with its code, byte and display columns of the
// start and end of its range, the run's own message where it is one, and
// its repair where it has one; sarif: one SARIF 2.1.0 log of one run.
// Texts from the run's files are code page 437 and show as the console
// shows them on a UTF-8 terminal: as their UTF-8 characters, control bytes
// as the code page's glyphs (tabs kept); host file names are left as the
// host spells them, control bytes aside. So no byte of an input reaches a
// terminal as it stands.
#pragma once

#include <span>
#include <string>

#include "kvx-check/check.h"
#include "text/console.h"

namespace kvx::check {

enum class Format { text, json, sarif, gcc };

struct ReportStyle {
  Format format = Format::text;
  bool colour = false;   // text and gcc: the severity, caret and code in colour
  bool verbose = false;  // text and gcc: a line for a file without findings too
  // How texts of the run's files show: as UTF-8, or (text and gcc, on a
  // terminal without UTF-8) with "?" for what it cannot show.
  TerminalKind terminal = TerminalKind::utf8;
};

std::string report(std::span<const Check> checks, const ReportStyle& style);

// The number of findings of a severity, those left out of the report
// among them.
int64_t countOf(const Check& c, Severity severity);

// The message as the report shows it: a run's "ERROR: " or "WARNING: "
// left out where the severity says it already.
std::string shownMessage(const Finding& f);

// Bytes of the run's files (code page 437) as the report shows them on a
// UTF-8 terminal, tabs kept.
std::string shownText(std::string_view bytes);

// The 1-based column at which byte column `column` of `line` shows, tabs
// going to the next multiple of 8.
size_t displayColumn(std::string_view line, size_t column);

}  // namespace kvx::check
