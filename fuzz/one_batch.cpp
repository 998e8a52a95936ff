#include "fuzz/one_batch.h"

#include <array>

#include "kvx-run/batch_script.h"
#include "kvx-run/plan.h"
#include "text/numbers.h"
#include "text/whole_file.h"

namespace kvx::fuzz {
namespace {

std::string checkBlocks(const run::BatchScript& script) {
  int previous = 0;
  for (const run::FrameBlock& block : script.blocks) {
    const std::string where = "the block at line " + std::to_string(block.line);
    if (block.frame < 1 || block.frame > 999) {
      return where + " is for frame " + std::to_string(block.frame) + ", outside 1 to 999";
    }
    // A frame's file is the prefix and the frame's three digits.
    const std::string digits = frameExtension(static_cast<int16_t>(block.frame));
    const std::string& file = block.frameFile;
    if (file.size() < digits.size() || file.compare(file.size() - 3, 3, digits) != 0) {
      return where + " is for frame " + std::to_string(block.frame) + " but puts " + file +
             " in place";
    }
    if (block.frame <= previous) {
      return where + " is for frame " + std::to_string(block.frame) + ", after frame " +
             std::to_string(previous);
    }
    previous = block.frame;
  }
  return {};
}

std::string checkPlan(const run::BatchScript& script, const std::array<std::string, 9>& arguments) {
  const run::Plan plan = run::planRun(script, arguments);
  for (const run::PlanStep& step : plan.steps) {
    // -1 is allowed as a step without a block. The cast keeps the comparison signed; against an
    // unsigned size, -1 would count as huge.
    if (step.block < -1 || step.block >= static_cast<int>(script.blocks.size())) {
      return "the plan for \"" + arguments[0] + "\" \"" + arguments[1] + "\" names block " +
             std::to_string(step.block) + " of " + std::to_string(script.blocks.size());
    }
  }
  return {};
}

std::string checkScript(const run::ReadScript& read) {
  if (std::string problem = checkBlocks(read.script); !problem.empty()) return problem;
  std::array<std::string, 9> arguments{};
  if (std::string problem = checkPlan(read.script, arguments); !problem.empty()) return problem;
  if (read.script.blocks.empty()) return {};
  arguments[0] = std::to_string(read.script.blocks.front().frame);
  if (std::string problem = checkPlan(read.script, arguments); !problem.empty()) return problem;
  arguments[1] = std::to_string(read.script.blocks.back().frame);
  return checkPlan(read.script, arguments);
}

}  // namespace

std::string batchOne(const Sandbox&, std::string_view input) {
  const std::string kept(input);
  const run::ReadScript read = run::readBatchScript(kept, "F.BAT");
  if (!read.ok()) return {};
  return checkScript(read);
}

std::string runAndReadBack(const Sandbox& sandbox, std::string_view input) {
  return runOne(sandbox, input, [](const std::string& folder) -> std::string {
    const WholeFile batch = readWholeFile(folder + "/F.BAT");
    if (!batch.ok()) return {};  // named otherwise, or not written
    const run::ReadScript read = run::readBatchScript(batch.bytes, "F.BAT");
    if (!read.ok()) return "kvx-run cannot read the batch file the run wrote: " + read.error;
    if (std::string problem = checkScript(read); !problem.empty()) {
      return "the batch file the run wrote: " + problem;
    }
    return {};
  });
}

}  // namespace kvx::fuzz
