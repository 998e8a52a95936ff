// Completion of what is being typed: the command words at the start of a
// line, and the variables' markers (the built-in markers among them) after
// the variable indicator.
#pragma once

#include <nlohmann/json.hpp>

#include "kvx-check/lsp/document.h"
#include "kvx-check/lsp/positions.h"

namespace kvx::check::lsp {

// The answer to a textDocument/completion request: a list of items, each
// replacing what is typed of its word.
nlohmann::json completion(const Document& d, const nlohmann::json& params, PositionUnit unit);

}  // namespace kvx::check::lsp
