/*
 * Feeds definition lines through the tokenizer into defineVariable and checks the resulting table,
 * the console text and the returned Flow. Lines of one test share a table, so later lines can add
 * keys, redefine them or conflict with an earlier kind. Three outcomes are kept apart: warnings
 * print and go on, errors end the run unless errors are off, and numeric faults print nothing but
 * are recorded in the FaultStatus. Exceeding a table limit ends the run in either mode.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "control/diagnostics.h"
#include "control/tokens.h"
#include "engine/variables.h"
#include "helpers.h"
#include "text/console.h"

namespace kvx {
namespace {

using testing::bits;

// Tokenizes `line` as the reader does and hands it to defineVariable.
Flow defineLine(VariableTable& table, Console& console, FaultStatus& faults, bool errorsOff,
                std::string_view line, int16_t lineNumber) {
  TokenList tokens;
  const int16_t count = tokenizeLine(line, tokens);
  const LineReport report{console, lineNumber, errorsOff};
  return defineVariable(table, tokens, count, report, faults);
}

// Shared state for the lines of one test. Errors end the run by default; a test that needs to
// continue after one sets errorsOff before defining.
class Definitions : public ::testing::Test {
 protected:
  // The line number appears only in printed headings, so tests that define several lines and
  // expect no output can leave it at 1.
  Flow define(std::string_view line, int16_t lineNumber = 1) {
    return defineLine(*table, console, faults, errorsOff, line, lineNumber);
  }

  // For lines that must not end the run; they may still print warnings. A failed ASSERT_EQ returns
  // from this helper only, not from the calling test.
  void defineAll(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) ASSERT_EQ(define(line), Flow::goOn) << line;
  }

  std::unique_ptr<VariableTable> table = testing::emptyTable();
  Console console = Console::capturing();
  FaultStatus faults;
  bool errorsOff = false;
};

// Indexes are 1-based, so 0 means not found. The lookup itself is case-sensitive and accepts
// neither a prefix nor a longer name.
TEST_F(Definitions, FindVariableMatchesWholeNameExactly) {
  defineAll({"!X 1 0", "!XY 1 0"});
  EXPECT_EQ(findVariable(*table, "!X"), 1);
  EXPECT_EQ(findVariable(*table, "!XY"), 2);
  EXPECT_EQ(findVariable(*table, "!x"), 0);
  EXPECT_EQ(findVariable(*table, "!"), 0);
  EXPECT_EQ(findVariable(*table, "!XYZ"), 0);
}

// The lower-case `!x` ends up as `!X`, so the three lines meet in one variable. Keys stay in the
// order 5, 1, 3, since defining does not sort them, and tokens after the value are ignored.
TEST_F(Definitions, KeyframedLinesAddKeysInDefinitionOrder) {
  defineAll({"!x 5 2.5", "!X 1 -3", "!X 3 7 99 100"});
  ASSERT_EQ(table->count, 1);
  const Variable& v = (*table)[1];
  EXPECT_EQ(v.name, "!X");
  EXPECT_EQ(v.kind, VariableKind::keyframed);
  ASSERT_EQ(v.keyCount, 3);
  EXPECT_EQ(v.keys[0].frame, 5);
  EXPECT_EQ(bits(v.keys[0].value), bits(2.5f));
  EXPECT_EQ(v.keys[1].frame, 1);
  EXPECT_EQ(bits(v.keys[1].value), bits(-3.0f));
  EXPECT_EQ(v.keys[2].frame, 3);
  EXPECT_EQ(bits(v.keys[2].value), bits(7.0f));
  EXPECT_EQ(console.captured(), "");
  EXPECT_FALSE(faults.any());
}

TEST_F(Definitions, KeyValueIsRoundedToSingleOnlyWhenStored) {
  ASSERT_EQ(define("!X 1 0.1"), Flow::goOn);
  // Comparing with the double 0.1 would fail if the value had passed through a float on its way
  // here.
  EXPECT_EQ(table->pendingValue, 0.1);  // kept at 64 bits
  EXPECT_EQ(bits((*table)[1].keys[0].value), bits(0.1f));
}

TEST_F(Definitions, RedefinedKeyWarnsUnderTheLineHeadingAndReplacesTheValue) {
  ASSERT_EQ(define("!X 3 1", 6), Flow::goOn);
  ASSERT_EQ(define("!X 3 2", 7), Flow::goOn);
  EXPECT_EQ(console.captured(),
            "\r\nERROR, LINE 7 \r\n"
            "WARNING: Variable !X value at frame 3  redefined.\r\n");
  const Variable& v = (*table)[1];
  ASSERT_EQ(v.keyCount, 1);
  EXPECT_EQ(bits(v.keys[0].value), bits(2.0f));
}

// The printed integer starts with a column for its sign, blank for 3 and a minus for -4, and ends
// with a blank. Hence the missing gap before -4, and the two blanks before "redefined.", which
// brings one of its own.
TEST_F(Definitions, NegativeFrameInWarningUsesTheConsoleIntegerForm) {
  defineAll({"!X -4 1", "!X -4 2"});
  EXPECT_EQ(console.captured(),
            "\r\nERROR, LINE 1 \r\n"
            "WARNING: Variable !X value at frame-4  redefined.\r\n");
}

// 2.6 becomes frame 3 before the search for an existing key, so the second line replaces the value
// rather than adding a key.
TEST_F(Definitions, FrameTokenRoundingToAnExistingFrameRedefinesThatKey) {
  defineAll({"!X 3 1", "!X 2.6 5"});
  const Variable& v = (*table)[1];
  ASSERT_EQ(v.keyCount, 1);
  EXPECT_EQ(bits(v.keys[0].value), bits(5.0f));
  EXPECT_NE(console.captured().find("frame 3  redefined."), std::string::npos);
}

TEST_F(Definitions, WarningPiecesAreSeparateConsoleItems) {
  // 18 + 40 + 15 + 3 columns fill the row to 76: " redefined." moves on.
  const std::string name = "!" + std::string(39, 'A');
  defineAll({name + " 3 1", name + " 3 2"});
  EXPECT_EQ(console.captured(),
            "\r\nERROR, LINE 1 \r\n"
            "WARNING: Variable " + name + " value at frame 3 \r\n redefined.\r\n");
}

// The keyword is accepted in lower case, an end value below the start is allowed, and a token
// after the fifth value is ignored.
TEST_F(Definitions, RepeatingVariableTakesItsFiveParametersInLineOrder) {
  ASSERT_EQ(define("!R rep 1.5 -2 11 4 0.25 extra"), Flow::goOn);
  const Variable& v = (*table)[1];
  EXPECT_EQ(v.kind, VariableKind::repeating);
  EXPECT_EQ(v.keyCount, 0);
  EXPECT_EQ(bits(v.repeat.startValue), bits(1.5f));
  EXPECT_EQ(bits(v.repeat.endValue), bits(-2.0f));
  EXPECT_EQ(v.repeat.stepCount, 11);
  EXPECT_EQ(v.repeat.phaseFrame, 4);
  EXPECT_EQ(bits(v.repeat.phaseValue), bits(0.25f));
  EXPECT_EQ(console.captured(), "");
}

// A repeated definition is only a warning: the run goes on even with errors enabled, and the same
// table entry is overwritten as a whole.
TEST_F(Definitions, RepeatingVariableDefinedTwiceWarnsAndTakesTheNewParameters) {
  ASSERT_EQ(define("!R REP 0 10 11 1 0", 2), Flow::goOn);
  ASSERT_EQ(define("!R REP 1 2 3 4 5", 3), Flow::goOn);
  EXPECT_EQ(console.captured(),
            "\r\nERROR, LINE 3 \r\n"
            "WARNING: Repeating variable !R defined more than once.\r\n");
  const RepeatSpec& r = (*table)[1].repeat;
  EXPECT_EQ(bits(r.startValue), bits(1.0f));
  EXPECT_EQ(bits(r.endValue), bits(2.0f));
  EXPECT_EQ(r.stepCount, 3);
  EXPECT_EQ(r.phaseFrame, 4);
  EXPECT_EQ(bits(r.phaseValue), bits(5.0f));
  EXPECT_EQ(table->count, 1);
}

// Lines that end in an error: the message, and the run's end unless ERRORS=OFF.
struct ErrorCase {
  const char* what;
  // These run with the same error setting as the tested line and must return goOn, so none of them
  // may be an error itself.
  std::vector<std::string> before;  // complete lines defined first
  std::string line;
  std::string output;  // what the line prints, heading included
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class DefinitionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DefinitionErrors, PrintsTheMessageAndEndsTheRunUnlessErrorsOff) {
  const ErrorCase& c = GetParam();
  // Both passes start from a fresh table and console. The message must be the same in each; only
  // the returned Flow differs.
  for (bool errorsOff : {false, true}) {
    SCOPED_TRACE(errorsOff ? "ERRORS=OFF" : "errors on");
    auto table = testing::emptyTable();
    Console console = Console::capturing();
    FaultStatus faults;
    for (const std::string& line : c.before) {
      ASSERT_EQ(defineLine(*table, console, faults, errorsOff, line, 8), Flow::goOn);
    }
    // Remembers where the setup output ends, so that warnings from the earlier lines do not count
    // as output of the tested one.
    const size_t before = console.captured().size();
    EXPECT_EQ(defineLine(*table, console, faults, errorsOff, c.line, 9),
              errorsOff ? Flow::goOn : Flow::endRun);
    EXPECT_EQ(console.captured().substr(before), c.output);
  }
}

// A known repeating name without REP prints two messages, the redefinition warning and then the
// conflict, and does so even when the name stands alone. REP counts as a parameter: `!R REP 0 10
// 11 1` has five of the required six.
INSTANTIATE_TEST_SUITE_P(
    Lines, DefinitionErrors,
    ::testing::Values(
        ErrorCase{"keyframed named with REP", {"!X 1 0"}, "!X REP 0 1 2 1 0",
                  "\r\nERROR, LINE 9 \r\nKeyframed variable !X also used as repeating variable.\r\n"},
        ErrorCase{"repeating named without REP", {"!R REP 0 1 2 1 0"}, "!R 5 1",
                  "\r\nERROR, LINE 9 \r\nWARNING: Repeating variable !R defined more than once.\r\n"
                  "\r\nERROR, LINE 9 \r\nRepeating variable !R also used as keyframed variable.\r\n"},
        ErrorCase{"keyframed with one parameter", {}, "!X 5",
                  "\r\nERROR, LINE 9 \r\n"
                  "Incomplete keyframed variable definition (requires 2 parameters).\r\n"},
        ErrorCase{"new name alone", {}, "!N",
                  "\r\nERROR, LINE 9 \r\n"
                  "Incomplete keyframed variable definition (requires 2 parameters).\r\n"},
        ErrorCase{"existing repeating name alone", {"!R REP 0 1 2 1 0"}, "!R",
                  "\r\nERROR, LINE 9 \r\nWARNING: Repeating variable !R defined more than once.\r\n"
                  "\r\nERROR, LINE 9 \r\nRepeating variable !R also used as keyframed variable.\r\n"},
        ErrorCase{"repeating with five parameters", {}, "!R REP 0 10 11 1",
                  "\r\nERROR, LINE 9 \r\n"
                  "Incomplete repeating variable definition (requires 6 parameters).\r\n"}),
    [](const auto& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, so the blanks in the
      // descriptions are replaced. The cast is needed because isalnum is undefined for negative
      // char values.
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The table entry is made before the parameters are counted, so even a bare name takes a slot. The
// parameters themselves are stored only when complete: `REP 1 2 3` leaves the start value at 0,
// not 1.
TEST_F(Definitions, IncompleteFirstLinesStillCreateTheirVariables) {
  errorsOff = true;
  EXPECT_EQ(define("!X 5"), Flow::goOn);
  EXPECT_EQ(define("!R REP 1 2 3"), Flow::goOn);
  EXPECT_EQ(define("!N"), Flow::goOn);
  ASSERT_EQ(table->count, 3);
  EXPECT_EQ((*table)[1].kind, VariableKind::keyframed);
  EXPECT_EQ((*table)[1].keyCount, 0);
  EXPECT_EQ((*table)[2].kind, VariableKind::repeating);
  EXPECT_EQ(bits((*table)[2].repeat.startValue), 0u);
  EXPECT_EQ(bits((*table)[2].repeat.endValue), 0u);
  EXPECT_EQ((*table)[2].repeat.stepCount, 0);
  EXPECT_EQ((*table)[3].name, "!N");
  EXPECT_EQ((*table)[3].kind, VariableKind::keyframed);
}

// With errors off the run goes on after a conflict, so the rejected line must leave kind, keys and
// repeat parameters untouched.
TEST_F(Definitions, KindConflictsChangeNothing) {
  errorsOff = true;
  defineAll({"!X 1 4", "!R REP 0 10 11 1 0"});
  EXPECT_EQ(define("!X REP 9 9 9 9 9"), Flow::goOn);
  EXPECT_EQ(define("!R 2 8"), Flow::goOn);
  const Variable& x = (*table)[1];
  EXPECT_EQ(x.kind, VariableKind::keyframed);
  ASSERT_EQ(x.keyCount, 1);
  EXPECT_EQ(bits(x.keys[0].value), bits(4.0f));
  EXPECT_EQ(bits(x.repeat.startValue), 0u);
  const Variable& r = (*table)[2];
  EXPECT_EQ(r.kind, VariableKind::repeating);
  EXPECT_EQ(r.keyCount, 0);
  EXPECT_EQ(r.repeat.stepCount, 11);
}

// A full table has no slot to go on with, so ERRORS=OFF does not help here. The name is looked up
// before the limit is tested, which is why `!V50` still accepts a key afterwards.
TEST_F(Definitions, FiftyFirstVariableIsFatalEvenWithErrorsOff) {
  errorsOff = true;
  for (int n = 1; n <= kMaxVariables; ++n) {
    ASSERT_EQ(define("!V" + std::to_string(n) + " 1 0"), Flow::goOn);
  }
  EXPECT_EQ(define("!V51 1 0", 60), Flow::endRun);
  EXPECT_EQ(console.captured(),
            "\r\nERROR, LINE 60 \r\nExceeded maximum number of variables. Cannot continue.\r\n");
  EXPECT_EQ(table->count, kMaxVariables);
  EXPECT_EQ(findVariable(*table, "!V51"), 0);
  // An existing name still takes keys.
  EXPECT_EQ(define("!V50 2 0"), Flow::goOn);
}

// The search for an equal frame comes before the limit test. Frame 20 therefore replaces a value
// in a full list, while frame 51 would need a new key and ends the run.
TEST_F(Definitions, FiftyKeysAcceptARedefinitionButNotANewFrame) {
  errorsOff = true;
  for (int frame = 1; frame <= kMaxKeys; ++frame) {
    ASSERT_EQ(define("!X " + std::to_string(frame) + " 0"), Flow::goOn);
  }
  EXPECT_EQ(define("!X 20 7", 70), Flow::goOn);
  EXPECT_EQ(console.captured(),
            "\r\nERROR, LINE 70 \r\nWARNING: Variable !X value at frame 20  redefined.\r\n");
  // Frames 1 to 50 were added in order, so frame 20 sits at index 19.
  EXPECT_EQ(bits((*table)[1].keys[19].value), bits(7.0f));

  const std::string before = console.captured();
  EXPECT_EQ(define("!X 51 0", 71), Flow::endRun);
  EXPECT_EQ(console.captured().substr(before.size()),
            "\r\nERROR, LINE 71 \r\nExceeded maximum number of keys. Cannot continue.\r\n");
  EXPECT_EQ((*table)[1].keyCount, kMaxKeys);
}

// 40000 does not fit in 16 bits. The converted frame lives in the table, not in the variable, so
// `!Y` inherits frame 4 from the line that defined `!X`, and no message is printed.
TEST_F(Definitions, FaultedFrameKeepsThePreviousLinesFrame) {
  defineAll({"!X 4 1"});
  ASSERT_FALSE(faults.any());
  ASSERT_EQ(define("!Y 40000 2"), Flow::goOn);
  EXPECT_TRUE(faults.any());
  EXPECT_EQ(table->pendingFrame, 4);
  const Variable& y = (*table)[2];
  ASSERT_EQ(y.keyCount, 1);
  EXPECT_EQ(y.keys[0].frame, 4);
  EXPECT_EQ(bits(y.keys[0].value), bits(2.0f));
  EXPECT_EQ(console.captured(), "");

  // The same frame again on the same variable is a redefinition.
  ASSERT_EQ(define("!Y 40000 3"), Flow::goOn);
  EXPECT_EQ(y.keyCount, 1);
  EXPECT_EQ(bits(y.keys[0].value), bits(3.0f));
  EXPECT_NE(console.captured().find("value at frame 4  redefined."), std::string::npos);
}

// With no line before it, the faulted conversion leaves the pending frame of a new table, which is
// 0.
TEST_F(Definitions, FaultedFrameOnTheFirstLineUsesFrameZero) {
  ASSERT_EQ(define("!X -40000 2"), Flow::goOn);
  EXPECT_TRUE(faults.any());
  EXPECT_EQ((*table)[1].keys[0].frame, 0);
}

TEST_F(Definitions, ValueTooLargeForSingleKeepsTheKeysFormerValue) {
  // 1E39 fits a double but exceeds the float limit of about 3.4e38, so the fault arises when the
  // value is stored, after the key has been added.
  ASSERT_EQ(define("!X 5 1E39"), Flow::goOn);
  EXPECT_TRUE(faults.any());
  const Variable& x = (*table)[1];
  ASSERT_EQ(x.keyCount, 1);  // the key is added with its frame ...
  EXPECT_EQ(x.keys[0].frame, 5);
  EXPECT_EQ(bits(x.keys[0].value), 0u);  // ... and no value

  // Cleared so that the later check proves a new fault rather than seeing the first one.
  faults.clear();
  defineAll({"!X 5 6"});
  ASSERT_EQ(define("!X 5 -1E39"), Flow::goOn);
  EXPECT_TRUE(faults.any());
  EXPECT_EQ(bits(x.keys[0].value), bits(6.0f));
}

// Each field is converted on its own: a fault skips that field and the next one is still set. In
// the first line both 16-bit fields fault and keep 0. In the second, the start value keeps 1 from
// the first line while the step count becomes 7.
TEST_F(Definitions, FaultedRepeatFieldKeepsItsValueAndLaterFieldsAreSet) {
  ASSERT_EQ(define("!R REP 1 2 40000 -40000 5"), Flow::goOn);
  EXPECT_TRUE(faults.any());
  const RepeatSpec& r = (*table)[1].repeat;
  EXPECT_EQ(bits(r.startValue), bits(1.0f));
  EXPECT_EQ(bits(r.endValue), bits(2.0f));
  EXPECT_EQ(r.stepCount, 0);
  EXPECT_EQ(r.phaseFrame, 0);
  EXPECT_EQ(bits(r.phaseValue), bits(5.0f));

  ASSERT_EQ(define("!R REP 1E39 3 7 40000 6"), Flow::goOn);
  EXPECT_EQ(bits(r.startValue), bits(1.0f));
  EXPECT_EQ(bits(r.endValue), bits(3.0f));
  EXPECT_EQ(r.stepCount, 7);
  EXPECT_EQ(r.phaseFrame, 0);
  EXPECT_EQ(bits(r.phaseValue), bits(6.0f));
}

// Zero and negative counts reach the table without a fault or message, so code that reads these
// fields must cope with them.
TEST_F(Definitions, StepCountAndPhaseFrameAreStoredWithoutRangeTest) {
  defineAll({"!R REP 0 1 -5 -300 0"});
  EXPECT_EQ((*table)[1].repeat.stepCount, -5);
  EXPECT_EQ((*table)[1].repeat.phaseFrame, -300);
  EXPECT_FALSE(faults.any());
}

}  // namespace
}  // namespace kvx
