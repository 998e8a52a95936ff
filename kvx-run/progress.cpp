/*
 * Builds the texts that show how far a run is, and decides whether a terminal can take the bar.
 * The functions keep no state and print nothing: progressBar works from the counts and the elapsed
 * time it is given, with clockText for both of its times.
 */
#include "kvx-run/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kvx::run {

std::string clockText(double seconds) {
  // Rounds to the nearest second, so 3661.6 shows as 1:01:02; a negative time shows as zero.
  const long whole = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

bool barWanted(bool terminal, const char* term) {
  return terminal && term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::string frameRanges(std::vector<int> frames) {
  std::sort(frames.begin(), frames.end());
  // unique drops only neighbours that are equal, so it needs the sort before it.
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  std::string text;
  for (size_t i = 0; i < frames.size();) {
    size_t last = i;
    while (last + 1 < frames.size() && frames[last + 1] == frames[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(frames[i]);
    if (last > i) {
      text += '-';
      text += std::to_string(frames[last]);
    }
    i = last + 1;
  }
  return text;
}

std::string progressBar(const Counts& counts, double elapsedSeconds, int width) {
  const int finished = counts.done + counts.skipped + counts.failed;
  std::string tail = "  " + std::to_string(finished) + "/" + std::to_string(counts.total) +
                     " frames";
  if (counts.failed > 0) tail += "  " + std::to_string(counts.failed) + " failed";
  tail += "  " + clockText(elapsedSeconds) + " elapsed";
  const int left = counts.total - finished;
  // The bar keeps its width when the estimate appears or goes.
  int reserved = static_cast<int>(tail.size()) + 14;
  if (counts.done > 0 && left > 0) {
    // With 12 frames done in 60 seconds and 6 left, this gives 30 seconds. Skipped frames stay out
    // of the average, as they took no rendering time.
    const std::string estimate = "  " + clockText(elapsedSeconds / counts.done * left) + " left";
    tail += estimate;
    reserved += static_cast<int>(estimate.size()) - 14;
  }
  // The 3 covers the two brackets and one free column at the end.
  int barWidth = width - reserved - 3;
  if (barWidth > 40) barWidth = 40;
  std::string line;
  if (barWidth >= 10) {
    // A bar of 32 with 12 of 24 frames finished gets 16 marks. A total of zero shows a full bar
    // and avoids the division.
    const int filled = counts.total > 0 ? barWidth * finished / counts.total : barWidth;
    line.reserve(static_cast<size_t>(barWidth) + 2 + tail.size());
    line += '[';
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(barWidth - filled), '-');
    line += ']';
  }
  line += tail;
  // Leaves the last column empty, so the terminal does not wrap and the next redraw starts on the
  // same line.
  if (width > 1 && static_cast<int>(line.size()) > width - 1) line.resize(width - 1);
  return line;
}

}  // namespace kvx::run
