#include "fuzz/one_check.h"

#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fuzz/confine.h"
#include "fuzz/json_check.h"
#include "kvx-check/check.h"
#include "kvx-check/plot.h"
#include "kvx-check/report.h"
#include "kvx-check/table.h"
#include "text/console.h"
#include "text/numbers.h"

namespace kvx::fuzz {
namespace {

using check::Check;
using check::Finding;

// The console without its line ends, which the 80-column rule may put
// inside a message.
std::string joinedLines(const std::string& console) {
  std::string joined;
  joined.reserve(console.size());
  for (size_t i = 0; i < console.size(); ++i) {
    if (console[i] == '\r' && i + 1 < console.size() && console[i + 1] == '\n') {
      ++i;
      continue;
    }
    joined += console[i];
  }
  return joined;
}

// A well-formed SARIF report as the report writes it: version 2.1.0, and
// one run, of kvx-check.
bool isSarifLogOfOneRun(const std::string& sarif) {
  constexpr std::string_view kRun = "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"kvx-check\"";
  const size_t run = sarif.find(kRun);
  return sarif.find("\"version\":\"2.1.0\"") != std::string::npos && run != std::string::npos &&
         sarif.find(kRun, run + 1) == std::string::npos;
}

}  // namespace

std::vector<std::string> runMessagesOf(const Check& c, size_t& headings) {
  // A note marks the line where the run stops; the messages without a
  // heading begin "ERROR: ", each ends the run and comes after the lines'.
  int stopLine = 0;
  for (const Finding& f : c.findings) {
    if (f.code == check::Code::runStopsHere && stopLine == 0) stopLine = f.line;
  }
  auto endsTheRun = [](const Finding& f) { return f.runMessage.rfind("ERROR: ", 0) == 0; };
  std::vector<std::string> messages;
  for (const Finding& f : c.findings) {
    if (f.runMessage.empty() || endsTheRun(f) || (stopLine > 0 && f.line > stopLine)) continue;
    messages.push_back("ERROR, LINE" + consoleInteger(static_cast<int16_t>(f.line)) + f.runMessage);
  }
  headings = messages.size();
  if (stopLine == 0) {
    for (const Finding& f : c.findings) {
      if (!endsTheRun(f)) continue;
      messages.push_back(f.runMessage);
      break;
    }
  }
  return messages;
}

std::string compareWithRun(const std::vector<std::string>& messages, size_t headings,
                           const std::string& console) {
  const std::string joined = joinedLines(console);
  size_t at = 0;
  for (const std::string& message : messages) {
    const size_t found = joined.find(message, at);
    if (found == std::string::npos) return "the run does not print \"" + message + "\"";
    at = found + message.size();
  }
  size_t printed = 0;
  for (size_t p = 0; (p = joined.find("ERROR, LINE", p)) != std::string::npos; ++p) ++printed;
  if (printed != headings) {
    return "the run prints " + std::to_string(printed) + " diagnostic(s), the check shows " +
           std::to_string(headings);
  }
  return {};
}

bool foreseesRunEnd(const Check& c) {
  for (const Finding& f : c.findings) {
    if (f.code == check::Code::runStopsHere || f.runMessage.rfind("ERROR: ", 0) == 0) return true;
  }
  return false;
}

namespace {

std::string completionProblem(bool ends, const std::string& console) {
  const bool completed = console.find("KVX run complete.") != std::string::npos;
  if (completed && ends) return "the check foresees an end of the run, but the run completes";
  if (!completed && !ends) {
    const std::string joined = joinedLines(console);
    const size_t error = joined.rfind("ERROR");
    return "the check foresees no end of the run, but the run ends" +
           (error == std::string::npos ? std::string() : ": " + joined.substr(error, 200));
  }
  return {};
}

}  // namespace

std::string compareCompletion(const Check& c, const std::string& console) {
  return completionProblem(foreseesRunEnd(c), console);
}

std::string checkOne(const Sandbox& sandbox, std::string_view input) {
  const std::string kept(input);
  const Split files = splitInput(kept);
  if (!sandbox.confined && mayLeaveFolder(files.control)) return {};
  std::string folder;
  if (std::string made = makeRunFolder(sandbox, files, "CHECK", folder); !made.empty()) return made;

  if (sandbox.confined && !enterRunView()) return "cannot enter the runs' view";
  std::string problem;
  if (::chdir(folder.c_str()) != 0) problem = "cannot enter " + folder;
  std::vector<std::string> messages;
  size_t headings = 0;
  bool ran = false;
  bool foreseen = false;
  Console console = Console::capturing();
  if (problem.empty()) {
    try {
      const Check c = check::checkControlFile("F", nullptr, 0);  // every finding, for the comparison
      const std::span<const Check> checks(&c, 1);
      (void)check::report(checks, {check::Format::text, false, false});
      (void)check::report(checks, {check::Format::gcc, false, false});
      problem = jsonProblem(check::report(checks, {check::Format::json, false, false}));
      if (!problem.empty()) problem = "the JSON report is not well-formed: " + problem;
      if (problem.empty()) {
        const std::string sarif = check::report(checks, {check::Format::sarif, false, false});
        problem = jsonProblem(sarif);
        if (!problem.empty()) problem = "the SARIF report is not well-formed: " + problem;
        if (problem.empty() && !isSarifLogOfOneRun(sarif)) {
          problem = "the SARIF report is no SARIF 2.1.0 log of one kvx-check run";
        }
      }
      (void)check::valueTable(c);
      (void)check::plotSvg(c, check::plotLayout(c));
      messages = runMessagesOf(c, headings);
      foreseen = foreseesRunEnd(c);
      // The run after the check, on the same files: the check writes
      // nothing, the run its frame files and its batch file.
      if (problem.empty()) {
        (void)runKvx("F", console);
        ran = true;
      }
    } catch (const std::bad_alloc&) {
      ran = false;  // no room left: the programs end so too, with no message to compare
    }
  }
  const bool left = !sandbox.confined || leaveRunView();
  if (!left || ::chdir(sandbox.home.c_str()) != 0) return "cannot return to " + sandbox.home;
  if (problem.empty() && ran) problem = compareWithRun(messages, headings, console.captured());
  if (problem.empty() && ran) problem = completionProblem(foreseen, console.captured());
  return problem;
}

}  // namespace kvx::fuzz
