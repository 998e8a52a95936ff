// shellWord against /bin/sh itself: every word of the table comes back from
// the shell as the one argument it was, and plain words stay as they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/command_line.h"

namespace kvx {
namespace {

// What /bin/sh makes of `text` as the arguments of printf: each argument
// with a NUL after it.
std::string shellArguments(const std::string& text) {
  const std::string command = "printf '%s\\0' " + text;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "(cannot start /bin/sh)";
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

TEST(ShellWord, EveryWordRoundTripsThroughTheShell) {
  std::vector<std::string> words = {
      "", "plain", "A.007", "dir/sub/FILE.VAR", "+Ospin001.png", "a,b:c@d%e", "-x", "x~y",
      "~", "~root", "a b", "it's", "'", "''", "\"", "\\", "$HOME", "${x}", "`id`", "$(id)",
      "a;b", "a&b", "a|b", "a>b", "a<b", "(x)", "{a,b}", "*", "?", "[ab]", "#x", "x#y", "!x",
      "a=b", "=x", "\t", "line\nbreak", "cr\rx", "\x7f\xff\x80"};
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  words.push_back(all);
  std::string text;
  std::string expected;
  for (const std::string& word : words) {
    text += shellWord(word) + " ";
    expected += word + '\0';
  }
  EXPECT_EQ(shellArguments(text), expected);
}

TEST(ShellWord, PlainWordsStayAsTheyAre) {
  for (const char* word : {"plain", "/usr/bin/povray", "+Ispin.pov", "a,b:c@d%e_f-g", "x~y"}) {
    EXPECT_EQ(shellWord(word), word);
  }
  EXPECT_EQ(shellWord("~x"), "'~x'") << "the shell would expand it";
  EXPECT_EQ(shellWord("a=b"), "'a=b'") << "first on a line it would be an assignment";
  EXPECT_EQ(shellWord(""), "''");
  EXPECT_EQ(shellWord("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace kvx
