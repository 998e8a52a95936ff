// A control file open in the editor, and its check.
//
// The editor's text is checked as the control file's bytes; everything
// else (the template, the folder's frame files, the render program) is
// read from disk, from the document's folder, as a run started there would
// read it. A document whose URI is no file URI is checked as a control
// file of its own name in the server's current folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvx-check/check.h"
#include "kvx-check/selection.h"

namespace kvx::check::lsp {

struct Document {
  std::string uri;     // as the editor gave it
  std::string folder;  // host folder of the file; empty for another URI
  std::string name;    // the file's own name there
  std::string text;
  int64_t version = 0;
  Check check;  // of `text`, findings selected
  // The other files (templates) whose diagnostics were published for it.
  std::vector<std::string> otherUris;
};

// The host path of a "file:" URI (percent-encoding undone), if it is one.
std::optional<std::string> pathOfUri(std::string_view uri);
// The "file:" URI of a host path.
std::string uriOfPath(std::string_view path);

// Gives the document its folder and name from its URI.
void placeDocument(Document& d);

// Checks the document's text, from its folder.
void checkDocument(Document& d, const Selection& selection);

// The URI of the file a finding of `d` is about: the document itself, or
// the template by its path from the document's folder.
std::string uriOf(const Document& d, const Finding& f);

// Whether a finding is about the document itself.
bool isOwnFinding(const Document& d, const Finding& f);

}  // namespace kvx::check::lsp
