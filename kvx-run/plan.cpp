/*
 * Walks a parsed batch script once, without running anything, and lists the blocks to render and
 * the lines to print in the order they are reached. planRun moves an index over the statements,
 * labelTarget finds where a jump lands and expandArguments fills in the echoed text. The walk
 * stops at the end of the script, at a missing label or at a statement seen before, and the steps
 * collected until then stay in the plan.
 */
#include "kvx-run/plan.h"

#include "text/strings.h"

namespace kvx::run {
namespace {

// What echo prints: %1 to %9 replaced by the arguments, %% by %.
std::string expandArguments(const std::string& text, const std::array<std::string, 9>& arguments) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' at the very end, or before any other character, is copied as it is. With "12" as %1,
    // "frame %1, 50%%" becomes "frame 12, 50%". Inserted text is not scanned again.
    if (text[i] == '%' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next >= '1' && next <= '9') {
        out += arguments[next - '1'];
        ++i;
        continue;
      }
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The statement after the label `name` (labels ignore case), or -1.
int labelTarget(const BatchScript& script, const std::string& name) {
  const std::string wanted = upperCase(name);
  for (size_t i = 0; i < script.statements.size(); ++i) {
    const BatchStatement& s = script.statements[i];
    if (s.kind == BatchStatement::Kind::label && upperCase(s.name) == wanted) {
      // This is the label's own index, so a jump passes through the label statement, and the first
      // of two equal labels wins.
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

Plan planRun(const BatchScript& script, const std::array<std::string, 9>& arguments) {
  Plan plan;
  std::vector<bool> visited(script.statements.size(), false);
  size_t at = 0;
  while (at < script.statements.size()) {
    const BatchStatement& s = script.statements[at];
    // The arguments never change during the walk, so a second visit would repeat the same path
    // forever. This also bounds the walk by the number of statements.
    if (visited[at]) {
      plan.end = Plan::End::loops;
      plan.line = s.line;
      return plan;
    }
    visited[at] = true;
    // A number below 1 reads %1, which keeps the index from going below 0.
    const std::string& argument = arguments[(s.argument >= 1 ? s.argument : 1) - 1];
    bool jump = false;
    switch (s.kind) {
      case BatchStatement::Kind::label:
        if (upperCase(s.name) == "WARNINGMSG") plan.warned = true;
        break;
      case BatchStatement::Kind::jump:
        jump = true;
        break;
      case BatchStatement::Kind::jumpIfArgument:
        jump = argument == s.text;
        break;
      case BatchStatement::Kind::render:
        plan.steps.push_back({s.block, {}});
        break;
      case BatchStatement::Kind::echo:
        plan.steps.push_back({-1, expandArguments(s.text, arguments)});
        break;
      case BatchStatement::Kind::echoIfGiven:
        if (!argument.empty()) plan.steps.push_back({-1, expandArguments(s.text, arguments)});
        break;
    }
    if (!jump) {
      ++at;
      continue;
    }
    const int target = labelTarget(script, s.name);
    if (target < 0) {
      plan.end = Plan::End::missingLabel;
      plan.line = s.line;
      plan.label = s.name;
      return plan;
    }
    at = static_cast<size_t>(target);
  }
  return plan;
}

}  // namespace kvx::run
