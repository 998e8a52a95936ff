// A document's findings as the protocol's diagnostics, file by file: the
// command line's findings, each with its range, severity, code and a link
// to the explanation of the code.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "kvx-check/lsp/document.h"
#include "kvx-check/lsp/positions.h"

namespace kvx::check::lsp {

// Where a code is explained: the installed reference's part on kvx-check
// (a hover over the finding gives the code's own explanation).
std::string explanationLink(Code code);

// The range of a finding in its file: its line (the first when it has
// none), from its column for its length, or the whole line without one.
nlohmann::json rangeOf(const Document& d, const Finding& f, PositionUnit unit);

nlohmann::json diagnosticOf(const Document& d, const Finding& f, PositionUnit unit);

// Every file's diagnostics, by URI: the document's own (possibly none),
// and those of each other file the findings are about.
std::map<std::string, nlohmann::json> diagnosticsByUri(const Document& d, PositionUnit unit);

}  // namespace kvx::check::lsp
