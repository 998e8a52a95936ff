#include "kvx-run/plan.h"

#include "text/strings.h"

namespace kvx::run {
namespace {

// What echo prints: %1 to %9 replaced by the arguments, %% by %.
std::string expandArguments(const std::string& text, const std::array<std::string, 9>& arguments) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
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
    const Statement& s = script.statements[i];
    if (s.kind == Statement::Kind::label && upperCase(s.name) == wanted) {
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
    const Statement& s = script.statements[at];
    if (visited[at]) {
      plan.end = Plan::End::loops;
      plan.line = s.line;
      return plan;
    }
    visited[at] = true;
    const std::string& argument = arguments[(s.argument >= 1 ? s.argument : 1) - 1];
    bool jump = false;
    switch (s.kind) {
      case Statement::Kind::label:
        if (upperCase(s.name) == "WARNINGMSG") plan.warned = true;
        break;
      case Statement::Kind::jump:
        jump = true;
        break;
      case Statement::Kind::jumpIfArgument:
        jump = argument == s.text;
        break;
      case Statement::Kind::render:
        plan.steps.push_back({s.block, {}});
        break;
      case Statement::Kind::echo:
        plan.steps.push_back({-1, expandArguments(s.text, arguments)});
        break;
      case Statement::Kind::echoIfGiven:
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

std::vector<int> plannedFrames(const BatchScript& script, const Plan& plan) {
  std::vector<int> frames;
  for (const PlanStep& step : plan.steps) {
    if (step.block >= 0) frames.push_back(script.blocks[step.block].frame);
  }
  return frames;
}

}  // namespace kvx::run
