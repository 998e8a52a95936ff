// kvx-check --lsp: a language server for control files on standard input
// and output (JSON-RPC 2.0 in the framing of framing.h, the Language Server
// Protocol 3.17).
//
// It keeps the text of every control file the editor has open, checks it
// on open and on every change (the whole text is sent each time) and
// publishes its findings as diagnostics, on the document and on each
// other file they are about (its template); a closed document's are
// cleared. Requests: initialize, shutdown, textDocument/codeAction,
// textDocument/hover, textDocument/completion. Positions count UTF-16 code
// units unless the client offers UTF-8. One message is handled at a time,
// in the order they come.
#pragma once

#include <cstdio>

#include "kvx-check/selection.h"

namespace kvx::check::lsp {

// Serves until the exit notification or the end of the input. Returns the
// exit status: 0 after shutdown and exit, 1 when the input ended or exit
// came without shutdown, or an answer could not be written.
int serve(std::FILE* in, std::FILE* out, const Selection& selection);

}  // namespace kvx::check::lsp
