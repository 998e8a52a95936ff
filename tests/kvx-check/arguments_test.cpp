// kvx and kvx-check on the same spellings of a control file's name: both
// must open the same file, or refuse the same name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// Control files that tell themselves apart by the value of !ID, each with
// its template beside it.
Files controlFiles() {
  Files files;
  const std::pair<const char*, const char*> places[] = {{"orbit", "1"},
                                                        {"sub/orbit", "2"},
                                                        {"longfoldername/orbit", "3"},
                                                        {"proj.v2/anim", "4"}};
  for (const auto& [stem, id] : places) {
    files[std::string(stem) + ".kvx"] = crlf({"FRAMES=1", std::string("!ID 1 ") + id});
    files[std::string(stem) + ".000"] = crlf({"!ID"});
  }
  return files;
}

// What a program made of the argument: the !ID of the file it opened, or
// the name it could not open.
struct Opened {
  std::string id;
  std::string refused;
};

std::string afterText(const std::string& text, const std::string& lead, const std::string& end) {
  const size_t at = text.find(lead);
  if (at == std::string::npos) return "";
  const size_t from = at + lead.size();
  return text.substr(from, text.find_first_of(end, from) - from);
}

Invocation invocationFor(const std::string& program, const std::vector<std::string>& arguments) {
  Invocation invocation;
  invocation.program = program;
  invocation.arguments = arguments;
  invocation.inputs = controlFiles();
  invocation.folders = {"sub", "longfoldername", "proj.v2"};
  return invocation;
}

Opened byKvx(const std::string& argument) {
  const Outcome o = run(invocationFor("", {argument}));
  Opened opened;
  opened.refused = afterText(o.console, "ERROR: Unable to open ", "\r\n");
  for (const auto& [name, bytes] : o.files) {
    if (name.ends_with(".001")) opened.id = bytes.substr(0, bytes.find('\r'));
  }
  return opened;
}

Opened byKvxCheck(const std::string& argument) {
  const Outcome o = run(invocationFor(KVX_CHECK_BINARY, {"--table=t.csv", argument}));
  Opened opened;
  opened.refused = afterText(o.console, "error: Unable to open ", " \n");
  const auto table = o.files.find("t.csv");
  if (table != o.files.end()) opened.id = afterText(table->second, "\n1,", ",");
  return opened;
}

TEST(KvxCheckArguments, OpensTheFileTheRunOpens) {
  struct Case {
    std::string argument;
    std::string id;       // the file both open ...
    std::string refused;  // ... or the name both refuse
  };
  const std::vector<Case> cases = {
      {"orbit", "1", ""},
      {"./orbit", "1", ""},
      {".\\orbit", "1", ""},
      {"orbit.kvx", "1", ""},
      {"ORBIT.KVX", "1", ""},
      {"sub/orbit", "2", ""},
      {"./sub/orbit", "2", ""},
      {"longfoldername/orbit", "3", ""},
      {"proj.v2/anim", "4", ""},
      {"./proj.v2/anim.kvx", "4", ""},
      {"orbit.kv", "", "ORBIT.KV"},
      {"orbit+x", "", "ORBIT+X.KVX"},
      {"nofolder/orbit", "", "NOFOLDER/ORBIT.KVX"},
  };
  for (const Case& c : cases) {
    const Opened run = byKvx(c.argument);
    const Opened check = byKvxCheck(c.argument);
    EXPECT_EQ(run.id, c.id) << c.argument;
    EXPECT_EQ(run.refused, c.refused) << c.argument;
    EXPECT_EQ(check.id, run.id) << c.argument;
    EXPECT_EQ(check.refused, run.refused) << c.argument;
  }
}

}  // namespace
}  // namespace kvx::e2e
