// Variable-definition lines in complete runs: their messages, their classes,
// and the progress lines of the key sort and the start state.
#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/harness.h"

namespace kvx::e2e {
namespace {

struct DefinitionCase {
  const char* name;
  std::string control;
  std::string console;  // after the banner
};

void PrintTo(const DefinitionCase& c, std::ostream* os) { *os << c.name; }

class Definitions : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(Definitions, ReportTheirMessagesWithTheirClasses) {
  const DefinitionCase& c = GetParam();
  Outcome o = run({"anim"}, {{"ANIM.KVX", c.control}});
  EXPECT_EQ(o.console, banner() + c.console) << c.name;
  EXPECT_EQ(o.exitStatus, statusFor(o.console)) << c.name;
}

std::string lines(int count, const std::function<std::string(int)>& line) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += line(i) + "\r\n";
  return out;
}

std::string dots(int n) { return std::string(n, '.'); }

INSTANTIATE_TEST_SUITE_P(
    Messages, Definitions,
    ::testing::Values(
        // A warning: the run goes on (here to the frame-range check).
        DefinitionCase{"RedefinedKey", crlf({"!X 3 1", "!x 3.4 2"}),
                       "Parsing.." + heading(2) +
                           "WARNING: Variable !X value at frame 3  redefined.\r\n"
                           "ERROR: Start frame follows stop frame.\r\n"},
        DefinitionCase{"RepeatingDefinedTwice", crlf({"!R REP 0 1 2 1 0", "!R rep 5 6 7 1 0"}),
                       "Parsing.." + heading(2) +
                           "WARNING: Repeating variable !R defined more than once.\r\n"
                           "ERROR: Start frame follows stop frame.\r\n"},
        DefinitionCase{"KeyframedUsedAsRepeating", crlf({"!X 1 0", "!X REP 0 1 2 1 0"}),
                       "Parsing.." + heading(2) +
                           "Keyframed variable !X also used as repeating variable.\r\n"},
        // A found repeating variable named without REP: the warning, then the error.
        DefinitionCase{"RepeatingUsedAsKeyframed", crlf({"!R REP 0 1 2 1 0", "!R 1 0"}),
                       "Parsing.." + heading(2) +
                           "WARNING: Repeating variable !R defined more than once.\r\n" +
                           heading(2) + "Repeating variable !R also used as keyframed variable.\r\n"},
        DefinitionCase{"IncompleteKeyframed", crlf({"!X 1"}),
                       "Parsing." + heading(1) +
                           "Incomplete keyframed variable definition (requires 2 parameters).\r\n"},
        DefinitionCase{"NameAlone", crlf({"!X"}),
                       "Parsing." + heading(1) +
                           "Incomplete keyframed variable definition (requires 2 parameters).\r\n"},
        DefinitionCase{"IncompleteRepeating", crlf({"!R REP 0 1 2 1"}),
                       "Parsing." + heading(1) +
                           "Incomplete repeating variable definition (requires 6 parameters).\r\n"},
        // Under ERRORS=OFF the incomplete variable stays in the table and
        // counts: "Initializing" shows its dot.
        DefinitionCase{"IncompleteStaysUnderErrorsOff",
                       crlf({"ERRORS=OFF", "!X 1", "!R REP 1", "FRAMES=1"}),
                       "Parsing.." + heading(2) +
                           "Incomplete keyframed variable definition (requires 2 parameters).\r\n." +
                           heading(3) +
                           "Incomplete repeating variable definition (requires 6 parameters).\r\n."
                           "\r\nSorting keyframed variables\r\nInitializing..\r\n"
                           "FRAME 001\r\nERROR: Unable to open source file ANIM.000\r\n"},
        DefinitionCase{"FiftyFirstVariable",
                       "ERRORS=OFF\r\n" + lines(51, [](int i) { return "!V" + std::to_string(i) + " 1 0"; }),
                       "Parsing" + dots(52) + heading(52) +
                           "Exceeded maximum number of variables. Cannot continue.\r\n"},
        DefinitionCase{"FiftyFirstKey",
                       "ERRORS=OFF\r\n" + lines(51, [](int i) { return "!K " + std::to_string(i) + " 0"; }),
                       "Parsing" + dots(52) + heading(52) +
                           "Exceeded maximum number of keys. Cannot continue.\r\n"},
        // At 50 keys a frame that has a key is still redefined.
        DefinitionCase{"RedefinitionAtFiftyKeys",
                       lines(50, [](int i) { return "!K " + std::to_string(i) + " 0"; }) +
                           "!K 50 1\r\n",
                       "Parsing" + dots(51) + heading(51) +
                           "WARNING: Variable !K value at frame 50  redefined.\r\n"
                           "ERROR: Start frame follows stop frame.\r\n"}),
    [](const ::testing::TestParamInfo<DefinitionCase>& info) { return info.param.name; });

TEST(Definitions, SortDotsCountComparisonsAndInitDotsCountVariables) {
  // Keys 5, 1, 3 take five comparisons; 1 and 2 in order take one; the
  // repeating variable has no keys to sort but its own start dot.
  Outcome o = run({"anim"}, {{"ANIM.KVX", crlf({"FRAMES=1", "!A 5 5", "!A 1 1", "!A 3 3", "!B 1 0",
                                                 "!B 2 1", "!R REP 0 1 2 1 0"})},
                             {"ANIM.000", "!A !B !R\r\n"}});
  EXPECT_EQ(o.console, parsingDots(7) + "\r\nSorting keyframed variables" + dots(6) +
                           "\r\nInitializing...\r\nFRAME 001\r\nKVX run complete.\r\n");
  EXPECT_EQ(o.files["ANIM.001"], "1 0 0\r\n");
}

}  // namespace
}  // namespace kvx::e2e
