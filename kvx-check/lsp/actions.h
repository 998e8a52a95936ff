// Repairs as code actions: each finding's repair as a quick fix on its
// line, and --fix's repair of the whole file as a source action.
#pragma once

#include <nlohmann/json.hpp>

#include "kvx-check/lsp/document.h"
#include "kvx-check/lsp/positions.h"

namespace kvx::check::lsp {

// The code actions of a textDocument/codeAction request's `params` (its
// range and the kinds it asks for) on the document.
nlohmann::json codeActions(const Document& d, const nlohmann::json& params, PositionUnit unit);

}  // namespace kvx::check::lsp
