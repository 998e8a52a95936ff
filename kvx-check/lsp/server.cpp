#include "kvx-check/lsp/server.h"

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "kvx-check/lsp/actions.h"
#include "kvx-check/lsp/completion.h"
#include "kvx-check/lsp/diagnostics.h"
#include "kvx-check/lsp/document.h"
#include "kvx-check/lsp/framing.h"
#include "kvx-check/lsp/hover.h"
#include "text/version.h"

namespace kvx::check::lsp {
namespace {

using nlohmann::json;

// JSON-RPC's and the protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

struct Server {
  std::FILE* out = nullptr;
  Selection selection;
  PositionUnit unit = PositionUnit::utf16;
  bool initialized = false;
  bool shutDown = false;
  bool writeFailed = false;
  std::map<std::string, Document> documents;

  void send(const json& message) {
    // Texts of the run's files are shown as UTF-8 already; a byte that is
    // not would be the editor's own, and is replaced rather than dropped.
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    writeFailed |= !writeMessage(out, body);
  }
  void answer(const json& id, json result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }
  void fail(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }
  void notify(const char* method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  json capabilities(const json& params) {
    // UTF-8 positions when the client offers them: byte columns as they are.
    const json encodings = params.contains("capabilities")
                               ? params["capabilities"].value("general", json::object())
                                     .value("positionEncodings", json::array())
                               : json::array();
    for (const json& e : encodings) {
      if (e == "utf-8") unit = PositionUnit::utf8;
    }
    return {{"capabilities",
             {{"positionEncoding", unit == PositionUnit::utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
              {"codeActionProvider",
               {{"codeActionKinds", {"quickfix", "source.fixAll.kvx-check"}}}},
              {"hoverProvider", true},
              {"completionProvider", {{"triggerCharacters", {"!", "."}}}}}},
            {"serverInfo", {{"name", "kvx-check"}, {"version", kVersion}}}};
  }

  // Checks the document and publishes its diagnostics, clearing those of
  // the other files it no longer has findings in.
  void publish(Document& d) {
    checkDocument(d, selection);
    std::map<std::string, json> byUri = diagnosticsByUri(d, unit);
    for (const std::string& other : d.otherUris) {
      if (!byUri.contains(other)) byUri[other] = json::array();
    }
    d.otherUris.clear();
    for (auto& [uri, diagnostics] : byUri) {
      json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
      if (uri == d.uri) {
        params["version"] = d.version;
      } else if (!params["diagnostics"].empty()) {
        d.otherUris.push_back(uri);
      }
      notify("textDocument/publishDiagnostics", std::move(params));
    }
  }

  void close(const std::string& uri) {
    const auto found = documents.find(uri);
    if (found == documents.end()) return;
    std::set<std::string> uris(found->second.otherUris.begin(), found->second.otherUris.end());
    uris.insert(uri);
    for (const std::string& u : uris) {
      notify("textDocument/publishDiagnostics", {{"uri", u}, {"diagnostics", json::array()}});
    }
    documents.erase(found);
  }

  Document* documentOf(const json& params) {
    const auto found = documents.find(params.at("textDocument").at("uri").get<std::string>());
    return found == documents.end() ? nullptr : &found->second;
  }

  // A notification: nothing is answered, whatever happens.
  void handleNotification(const std::string& method, const json& params) {
    if (!initialized) return;
    if (method == "textDocument/didOpen") {
      const json& item = params.at("textDocument");
      Document& d = documents[item.at("uri").get<std::string>()];
      d.uri = item.at("uri").get<std::string>();
      d.text = item.at("text").get<std::string>();
      d.version = item.value("version", int64_t{0});
      placeDocument(d);
      publish(d);
    } else if (method == "textDocument/didChange") {
      Document* d = documentOf(params);
      const json& changes = params.at("contentChanges");
      if (d == nullptr || changes.empty()) return;
      // Whole texts only (the sync kind offered): the last one holds.
      d->text = changes.back().at("text").get<std::string>();
      d->version = params.at("textDocument").value("version", d->version);
      publish(*d);
    } else if (method == "textDocument/didClose") {
      close(params.at("textDocument").at("uri").get<std::string>());
    }
  }

  void handleRequest(const json& id, const std::string& method, const json& params) {
    if (method == "initialize") {
      initialized = true;
      answer(id, capabilities(params));
      return;
    }
    if (!initialized) {
      fail(id, kServerNotInitialized, "the server is not initialized");
      return;
    }
    if (method == "shutdown") {
      shutDown = true;
      answer(id, nullptr);
    } else if (method == "textDocument/codeAction") {
      const Document* d = documentOf(params);
      answer(id, d == nullptr ? json::array() : codeActions(*d, params, unit));
    } else if (method == "textDocument/hover") {
      const Document* d = documentOf(params);
      answer(id, d == nullptr ? json(nullptr) : hover(*d, params, unit));
    } else if (method == "textDocument/completion") {
      const Document* d = documentOf(params);
      answer(id, d == nullptr ? json::array() : completion(*d, params, unit));
    } else {
      fail(id, kMethodNotFound, "no such method: " + method);
    }
  }
};

}  // namespace

int serve(std::FILE* in, std::FILE* out, const Selection& selection) {
  Server server;
  server.out = out;
  server.selection = selection;
  std::string body;
  for (;;) {
    const ReadOutcome read = readMessage(in, body);
    if (read == ReadOutcome::endOfInput) return 1;
    if (read == ReadOutcome::badHeader) {
      server.fail(nullptr, kInvalidRequest, "a message without a Content-Length");
      continue;
    }
    const json message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
      server.fail(nullptr, kParseError, "a message that is no JSON object");
      continue;
    }
    const json id = message.value("id", json());
    if (!message.contains("method") || !message["method"].is_string()) {
      // An answer to a request of ours (there are none) or nothing at all.
      if (!message.contains("id")) server.fail(nullptr, kInvalidRequest, "a message without a method");
      continue;
    }
    const std::string method = message["method"].get<std::string>();
    const json params = message.value("params", json::object());
    if (method == "exit") return server.shutDown && !server.writeFailed ? 0 : 1;
    // The protocol's parameters come from the client: a field missing or of
    // another type ends the one message, not the server.
    try {
      if (message.contains("id")) {
        server.handleRequest(id, method, params);
      } else {
        server.handleNotification(method, params);
      }
    } catch (const json::exception& e) {
      if (message.contains("id")) server.fail(id, kInvalidParams, e.what());
    }
  }
}

}  // namespace kvx::check::lsp
