// kvx-check --lsp through a client of our own: the session an editor
// holds (initialize, didOpen, didChange, diagnostics, code actions, hover,
// completion, shutdown and exit), each answer set against what the command
// line says of the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/kvx-check/lsp_client.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"

namespace kvx::lsp_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class LanguageServer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = support::makeScratchFolder("kvx-lsp-");
    fs::create_directory(dir_ + "/sub");
  }
  void TearDown() override { support::removeTree(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string uri(const std::string& name) const { return "file://" + dir_ + "/" + name; }

  // The command line's JSON report of `name`, run in the scratch folder.
  json commandLine(const std::vector<std::string>& arguments) {
    e2e::Invocation invocation;
    invocation.program = KVX_CHECK_BINARY;
    invocation.arguments = arguments;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_regular_file()) {
        invocation.inputs[fs::relative(entry.path(), dir_).string()] = support::readFile(entry.path());
      }
    }
    invocation.folders = {"sub"};
    invocation.captureErrors = true;
    lastRun_ = e2e::run(invocation);
    return json::parse(lastRun_.console, nullptr, false);
  }

  json initialize(Client& client, const json& capabilities = json::object()) {
    const json answer = client.request("initialize", {{"processId", nullptr},
                                                      {"rootUri", uri("")},
                                                      {"capabilities", capabilities}});
    client.notify("initialized", json::object());
    return answer;
  }
  void open(Client& client, const std::string& name, const std::string& text, int version = 1) {
    client.notify("textDocument/didOpen",
                  {{"textDocument",
                    {{"uri", uri(name)}, {"languageId", "kvx"}, {"version", version}, {"text", text}}}});
    sync(client);
  }
  void change(Client& client, const std::string& name, const std::string& text, int version) {
    client.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", uri(name)}, {"version", version}}},
                   {"contentChanges", json::array({{{"text", text}}})}});
    sync(client);
  }
  // A request the server does not know: its answer comes after everything
  // the notifications before it made the server publish.
  static void sync(Client& client) {
    const json answer = client.request("$/kvxCheckSync", json::object());
    EXPECT_EQ(answer["error"]["code"], -32601);
  }
  static json at(const std::string& u, int line, int character) {
    return {{"textDocument", {{"uri", u}}}, {"position", {{"line", line}, {"character", character}}}};
  }

  std::string dir_;
  e2e::Outcome lastRun_;
};

// The findings as (line, code, message) of the command line's JSON, and of
// the published diagnostics (lines from 0), for one file.
std::vector<std::tuple<int64_t, std::string, std::string>> fromReport(const json& report,
                                                                      const std::string& file) {
  std::vector<std::tuple<int64_t, std::string, std::string>> out;
  for (const json& f : report["findings"]) {
    if (f["file"] != file) continue;
    out.emplace_back(f["line"].is_null() ? 0 : f["line"].get<int64_t>() - 1,
                     f["code"].get<std::string>(), f["message"].get<std::string>());
  }
  return out;
}
std::vector<std::tuple<int64_t, std::string, std::string>> fromDiagnostics(const json& published) {
  std::vector<std::tuple<int64_t, std::string, std::string>> out;
  for (const json& d : published["diagnostics"]) {
    out.emplace_back(d["range"]["start"]["line"].get<int64_t>(), d["code"].get<std::string>(),
                     d["message"].get<std::string>());
  }
  return out;
}

std::string applyEdits(std::string text, const json& edits) {
  // Single-line edits of one text, by line and UTF-16 character on ASCII
  // lines; applied from the last so that the earlier stay where they are.
  std::vector<json> sorted(edits.begin(), edits.end());
  std::sort(sorted.begin(), sorted.end(), [](const json& a, const json& b) {
    const json& x = a["range"]["start"];
    const json& y = b["range"]["start"];
    return std::pair(x["line"].get<int>(), x["character"].get<int>()) >
           std::pair(y["line"].get<int>(), y["character"].get<int>());
  });
  for (const json& e : sorted) {
    const int line = e["range"]["start"]["line"];
    size_t offset = 0;
    for (int n = 0; n < line; ++n) offset = text.find('\n', offset) + 1;
    const size_t from = offset + e["range"]["start"]["character"].get<size_t>();
    const size_t to = offset + e["range"]["end"]["character"].get<size_t>();
    text.replace(from, to - from, e["newText"].get<std::string>());
  }
  return text;
}

const std::string kTemplate = support::crlf({"camera !X", "glow !GLOW !Q"});
const std::string kClean = support::crlf({"FRAMES=24", "!X 1 0", "!X 24 10", "!GLOW 1 1", "!GLOW 24 2"});
// Not saved: the editor's text differs from the file on disk.
const std::string kEdited = support::crlf(
    {"FRAMS=24", "FRAMES=24", "!X 1 0", "!X 24 1O", "!GLOW 1 1", "!GLOW 24 2", "!Q 1 5"});

TEST_F(LanguageServer, DiagnosticsAreTheCommandLinesOnOpenAndOnEveryChange) {
  write("sub/ANIM.KVX", kClean);
  write("sub/ANIM.000", kTemplate);
  Client client(KVX_CHECK_BINARY, dir_);
  const json init = initialize(client);
  EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-16");
  EXPECT_EQ(init["result"]["capabilities"]["textDocumentSync"]["change"], 1);
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "kvx-check");

  // On open, the file on disk as it is: only the template's !Q.
  open(client, "sub/ANIM.KVX", kClean, 1);
  json own = client.lastDiagnostics(uri("sub/ANIM.KVX"));
  ASSERT_FALSE(own.is_null());
  EXPECT_EQ(own["version"], 1);
  EXPECT_EQ(own["diagnostics"], json::array());
  json other = client.lastDiagnostics(uri("sub/ANIM.000"));
  ASSERT_FALSE(other.is_null());
  ASSERT_EQ(other["diagnostics"].size(), 1u);
  EXPECT_EQ(other["diagnostics"][0]["code"], "KVX107");
  EXPECT_EQ(other["diagnostics"][0]["range"],
            json::parse(R"({"start":{"line":1,"character":11},"end":{"line":1,"character":13}})"));

  // A change that is not saved: the editor's text is checked, the template
  // read from disk beside it; !Q is now a variable, so the template's
  // diagnostics are cleared.
  change(client, "sub/ANIM.KVX", kEdited, 2);
  own = client.lastDiagnostics(uri("sub/ANIM.KVX"));
  EXPECT_EQ(own["version"], 2);
  other = client.lastDiagnostics(uri("sub/ANIM.000"));
  EXPECT_EQ(other["diagnostics"], json::array());

  // The same findings as the command line gives for the same bytes.
  write("sub/ANIM.KVX", kEdited);
  const json report = commandLine({"--format=json", "sub/ANIM.KVX"});
  ASSERT_TRUE(report.is_object()) << lastRun_.console;
  const auto expected = fromReport(report, "sub/ANIM.KVX");
  ASSERT_GE(expected.size(), 3u);
  EXPECT_EQ(fromDiagnostics(own), expected);
  for (const json& d : own["diagnostics"]) {
    EXPECT_EQ(d["source"], "kvx-check");
    // An absolute URI: the build's KVX_CHECK_HELP_URL.
    EXPECT_NE(d["codeDescription"]["href"].get<std::string>().find("://"), std::string::npos);
  }
  EXPECT_EQ(own["diagnostics"][0]["range"],
            json::parse(R"({"start":{"line":0,"character":0},"end":{"line":0,"character":6}})"));
  EXPECT_EQ(own["diagnostics"][0]["severity"], 1);

  // Closing clears them.
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri("sub/ANIM.KVX")}}}});
  sync(client);
  EXPECT_EQ(client.lastDiagnostics(uri("sub/ANIM.KVX"))["diagnostics"], json::array());

  EXPECT_EQ(client.request("shutdown", nullptr)["result"], nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.finish(), 0);
}

// Each repair is a quick fix on its line; the source action makes them
// all, and its edits give the bytes --fix writes.
TEST_F(LanguageServer, RepairsAreQuickFixesAndTheWholeFileASourceAction) {
  write("sub/ANIM.KVX", kClean);
  write("sub/ANIM.000", kTemplate);
  Client client(KVX_CHECK_BINARY, dir_);
  initialize(client);
  open(client, "sub/ANIM.KVX", kEdited);

  const json line1 = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}};
  const json quick = client.request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", uri("sub/ANIM.KVX")}}}, {"range", line1}, {"context", {{"diagnostics", json::array()}}}});
  const json& actions = quick["result"];
  ASSERT_EQ(actions.size(), 2u) << actions.dump();
  EXPECT_EQ(actions[0]["kind"], "quickfix");
  EXPECT_EQ(actions[0]["title"], "Replace \"FRAMS\" with \"FRAMES\"");
  EXPECT_EQ(actions[0]["diagnostics"][0]["code"], "KVX002");
  EXPECT_EQ(actions[0]["edit"]["changes"][uri("sub/ANIM.KVX")],
            json::parse(R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":5}},"newText":"FRAMES"}])"));
  EXPECT_EQ(actions[1]["kind"], "source.fixAll.kvx-check");

  const json whole = client.request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", uri("sub/ANIM.KVX")}}}, {"range", line1},
       {"context", {{"diagnostics", json::array()}, {"only", {"source.fixAll"}}}}});
  ASSERT_EQ(whole["result"].size(), 1u) << whole.dump();
  const json& edits = whole["result"][0]["edit"]["changes"][uri("sub/ANIM.KVX")];
  ASSERT_EQ(edits.size(), 2u);

  // --fix on the same bytes on disk.
  write("sub/ANIM.KVX", kEdited);
  commandLine({"--fix", "sub/ANIM.KVX"});
  EXPECT_EQ(applyEdits(kEdited, edits), lastRun_.files["sub/ANIM.KVX"]);
  client.request("shutdown", nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.finish(), 0);
}

// Over a variable: its values at the first, middle and last rendered frame
// (as --table gives them) and its sparkline; over a command word, what it
// does. A character above U+FFFF before the marker counts two UTF-16
// units.
TEST_F(LanguageServer, HoverShowsValuesAndExplanations) {
  const std::string text = support::crlf({"FRAMES=9", "START=2", "SKIP=2", "!X 1 0", "!X 9 8",
                                          "COMMAND=echo \xF0\x9F\x8E\xA5 !X"});
  write("ANIM.KVX", text);
  write("ANIM.000", support::crlf({"!X"}));
  Client client(KVX_CHECK_BINARY, dir_);
  initialize(client);
  open(client, "ANIM.KVX", text);

  // Rendered: 3, 5, 7, 9 (SKIP=2 from frame 1, START=2).
  const json onDefinition = client.request("textDocument/hover", at(uri("ANIM.KVX"), 3, 1));
  const std::string value = onDefinition["result"]["contents"]["value"];
  EXPECT_NE(value.find("**!X**: keyframed, 2 keys"), std::string::npos) << value;
  EXPECT_NE(value.find("frame 3: `2` · frame 5: `4` · frame 9: `8`"), std::string::npos) << value;
  EXPECT_NE(value.find("`▁▂▃▄▅▅▆▇█` frames 1 to 9"), std::string::npos) << value;
  EXPECT_EQ(onDefinition["result"]["range"],
            json::parse(R"({"start":{"line":3,"character":0},"end":{"line":3,"character":2}})"));

  // "COMMAND=echo " is 13 units, the emoji 2, then a blank: !X at 16.
  const json onMarker = client.request("textDocument/hover", at(uri("ANIM.KVX"), 5, 17));
  EXPECT_EQ(onMarker["result"]["contents"]["value"], value);
  EXPECT_EQ(onMarker["result"]["range"]["start"]["character"], 16);

  const json onCommand = client.request("textDocument/hover", at(uri("ANIM.KVX"), 2, 2));
  EXPECT_NE(onCommand["result"]["contents"]["value"].get<std::string>().find("`SKIP=N`"),
            std::string::npos);
  const json onNothing = client.request("textDocument/hover", at(uri("ANIM.KVX"), 3, 4));
  EXPECT_TRUE(onNothing["result"].is_null()) << onNothing.dump();
  client.request("shutdown", nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.finish(), 0);
}

// A client that offers UTF-8 positions gets them: characters are bytes.
TEST_F(LanguageServer, PositionsInUtf8WhenTheClientOffersThem) {
  const std::string text = support::crlf({"FRAMES=9", "!X 1 0", "!X 9 8", "COMMAND=echo \xC3\xA9 !X 3O"});
  write("ANIM.KVX", text);
  write("ANIM.000", support::crlf({"!X"}));
  Client client(KVX_CHECK_BINARY, dir_);
  const json init = initialize(client, {{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}});
  EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-8");
  open(client, "ANIM.KVX", text);
  // "COMMAND=echo " is 13 bytes and the é 2: !X at byte 16.
  const json onMarker = client.request("textDocument/hover", at(uri("ANIM.KVX"), 3, 16));
  EXPECT_EQ(onMarker["result"]["range"],
            json::parse(R"({"start":{"line":3,"character":16},"end":{"line":3,"character":18}})"));
  client.request("shutdown", nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.finish(), 0);
}

TEST_F(LanguageServer, CompletesCommandWordsAndMarkers) {
  const std::string text = support::crlf({"FR", "!ANGLE REP 0 345 24 1 0", "!CAMY 1 2", "COMMAND=povray +K!"});
  write("ANIM.KVX", text);
  write("ANIM.000", support::crlf({"!ANGLE !CAMY"}));
  Client client(KVX_CHECK_BINARY, dir_);
  initialize(client);
  open(client, "ANIM.KVX", text);

  const json words = client.request("textDocument/completion", at(uri("ANIM.KVX"), 0, 2));
  std::vector<std::string> labels;
  for (const json& i : words["result"]) labels.push_back(i["label"]);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "FRAMES="), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "JUMP_START="), labels.end());
  EXPECT_EQ(words["result"][0]["textEdit"]["range"],
            json::parse(R"({"start":{"line":0,"character":0},"end":{"line":0,"character":2}})"));

  const json markers = client.request("textDocument/completion", at(uri("ANIM.KVX"), 3, 18));
  labels.clear();
  for (const json& i : markers["result"]) labels.push_back(i["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"!ANGLE", "!CAMY", "!FRAME", "!EXT", "!ASCII"}));
  EXPECT_EQ(markers["result"][0]["textEdit"]["range"]["start"]["character"], 17);

  // Nothing to complete in the middle of a command's parameter.
  const json none = client.request("textDocument/completion", at(uri("ANIM.KVX"), 3, 10));
  EXPECT_EQ(none["result"], json::array());
  client.request("shutdown", nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.finish(), 0);
}

// A broken message is answered with an error and the server goes on; a
// request before initialize is refused; an exit without shutdown, or the
// end of the input, is exit status 1.
TEST_F(LanguageServer, BrokenMessagesAndEndsWithoutShutdown) {
  {
    Client client(KVX_CHECK_BINARY, dir_);
    const json early = client.request("textDocument/hover", at(uri("A.KVX"), 0, 0));
    EXPECT_EQ(early["error"]["code"], -32002);
    client.sendRaw("Content-Length: 5\r\n\r\n{oops");
    EXPECT_EQ(client.next()["error"]["code"], -32700);
    initialize(client);
    const json unknown = client.request("textDocument/definition", at(uri("A.KVX"), 0, 0));
    EXPECT_EQ(unknown["error"]["code"], -32601);
    const json bad = client.request("textDocument/hover", {{"textDocument", 3}});
    EXPECT_EQ(bad["error"]["code"], -32602);
    client.notify("exit", nullptr);
    EXPECT_EQ(client.finish(), 1);
  }
  {
    Client client(KVX_CHECK_BINARY, dir_);
    initialize(client);
    EXPECT_EQ(client.finish(), 1);
  }
}

}  // namespace
}  // namespace kvx::lsp_test
