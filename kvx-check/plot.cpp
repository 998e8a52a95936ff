/*
 * Draws the values worked out for a control file as SVG text, in two steps. plotLayout first fixes
 * the number of frames and charts and a value range for each chart; plotSvg then turns frames and
 * values into picture coordinates through that layout alone. Both must be given the same
 * ControlFile, as the layout's counts serve as bounds for its rows and variables. Within a chart,
 * later elements cover earlier ones, so the shading comes first, then the frame and axes, the
 * curve, and the keys on top.
 */
#include "kvx-check/plot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "text/numbers.h"

namespace kvx::check {
namespace {

const unsigned kColours[] = {0x1F77B4, 0xD62728, 0x2CA02C, 0x9467BD,
                             0xFF7F0E, 0x8C564B, 0xE377C2, 0x17BECF};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

std::string colour(unsigned rgb) {
  char text[8];
  // The buffer holds "#", six digits and the closing zero, so rgb must not exceed 0xFFFFFF.
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    // Markup characters become entities, so that a file or variable name cannot end the element or
    // attribute it stands in.
    if (ch == '<') {
      out += "&lt;";
    } else if (ch == '>') {
      out += "&gt;";
    } else if (ch == '&') {
      out += "&amp;";
    } else if (ch == '"') {
      out += "&quot;";
    } else if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b >= 0x80) {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += ch;
    }
  }
  return out;
}

// Frame numbers worth a label: 1, then steps of 1, 2, 5, 10, 20, 50 ...
// chosen so that about ten labels fit.
int frameStep(int frames) {
  const int steps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500};
  for (int s : steps) {
    // The division drops the remainder: 64 frames give 64 / 5 = 12 and so step 5, while 65 give 13
    // and move on to step 10. From 6500 frames on, no listed step is enough and 1000 is used.
    if (frames / s <= 12) return s;
  }
  return 1000;
}

// Only content is escaped. The extra attributes go in as they are, so they must be well-formed and
// begin with a space.
std::string text(double x, double y, const std::string& anchor, const std::string& content,
                 const std::string& extra = "") {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor +
         "\"" + extra + ">" + escaped(content) + "</text>\n";
}

}  // namespace

unsigned curveColour(int chart) {
  // The colours repeat after the eighth, so chart 8 is drawn like chart 0.
  return kColours[static_cast<size_t>(chart) % (sizeof kColours / sizeof kColours[0])];
}

double PlotLayout::height() const {
  // Two charts need 50 + 2 * 170 + 10 = 400 units. The gap below the last chart is counted too, as
  // its frame labels stand there.
  return kTop + charts * (kChartHeight + kGap) + 10;
}

double PlotLayout::chartTop(int chart) const { return kTop + chart * (kChartHeight + kGap); }

double PlotLayout::x(int frame) const {
  const double width = kWidth - kLeft - kRight;
  // A single frame stands in the middle, at 110 + 590 / 2 = 405, which also avoids dividing by
  // zero below. With 11 frames the spacing is 59, from 110 for frame 1 to 700 for frame 11.
  if (frames <= 1) return kLeft + width / 2;
  return kLeft + (frame - 1) * width / (frames - 1);
}

double PlotLayout::y(int chart, float value) const {
  const double lo = low[static_cast<size_t>(chart)];
  const double hi = high[static_cast<size_t>(chart)];
  // A margin of 10 units keeps the dots of the extreme values inside, with
  // a band above them that no curve or dot reaches.
  const double inner = kChartHeight - 20;
  // SVG counts y downwards, hence the distance from hi. In chart 0 with a range of 0 to 10, the
  // value 5 stands at 50 + 10 + 0.5 * 100 = 110. The division needs hi > lo, which plotLayout
  // provides by widening a constant range.
  const double y = chartTop(chart) + 10 + (hi - static_cast<double>(value)) / (hi - lo) * inner;
  return std::clamp(y, chartTop(chart), chartTop(chart) + kChartHeight);
}

PlotLayout plotLayout(const ControlFile& c) {
  PlotLayout layout;
  layout.frames = static_cast<int>(c.frames.values.size());
  layout.charts = c.definedTable.count;
  for (int n = 0; n < layout.charts; ++n) {
    // In double precision: a range or its padding near the largest float
    // would not fit a float.
    double lo = 0;
    double hi = 0;
    // The first row sets both ends; starting from 0 instead would stretch the range of a curve
    // that never comes near 0.
    bool first = true;
    for (const std::vector<float>& row : c.frames.values) {
      const double v = row[static_cast<size_t>(n)];
      lo = first ? v : std::min(lo, v);
      hi = first ? v : std::max(hi, v);
      first = false;
    }
    if (!(hi > lo)) {
      // A constant curve stands in the middle of its chart.
      const double pad = std::fabs(lo) > 0 ? std::fabs(lo) / 2 : 1;
      lo -= pad;
      hi += pad;
    }
    layout.low.push_back(lo);
    layout.high.push_back(hi);
  }
  return layout;
}

std::string plotSvg(const ControlFile& c, const PlotLayout& layout) {
  const double width = PlotLayout::kWidth;
  const double plotLeft = PlotLayout::kLeft;
  const double plotRight = width - PlotLayout::kRight;
  // Half the distance between two frames. A single frame has no neighbour to measure, so its band
  // reaches 10 units to each side.
  const double half = layout.frames > 1 ? (layout.x(2) - layout.x(1)) / 2 : 10;
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
      number(layout.height()) + "\" viewBox=\"0 0 " + number(width) + " " +
      number(layout.height()) +
      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  svg += text(plotLeft, 22, "start", c.fileName + ": " + std::to_string(layout.frames) +
                                         (layout.frames == 1 ? " frame" : " frames"),
              " font-size=\"15\" font-weight=\"bold\"");
  svg += "<rect x=\"" + number(plotRight - 150) + "\" y=\"12\" width=\"12\" height=\"12\" fill=\"" +
         colour(kShadeColour) + "\"/>\n";
  svg += text(plotRight - 132, 22, "start", "frame not rendered");

  const int step = frameStep(layout.frames);
  for (int chart = 0; chart < layout.charts; ++chart) {
    // The variable tables count from 1, the charts and the columns of a row from 0.
    const Variable& v = c.definedTable[chart + 1];
    const double top = layout.chartTop(chart);
    const double bottom = top + PlotLayout::kChartHeight;
    const std::string stroke = colour(curveColour(chart));

    // Left-out frames, a band of one frame's width each, merged in runs.
    for (int f = 1; f <= layout.frames; ++f) {
      if (c.frames.rendered[static_cast<size_t>(f) - 1]) continue;
      // Index last in rendered is frame last + 1, so this looks one frame ahead. With frames 3 to
      // 5 left out, last goes from 3 to 5 and one rectangle covers all three.
      int last = f;
      while (last < layout.frames && !c.frames.rendered[static_cast<size_t>(last)]) ++last;
      // The bands of the first and last frame would reach half a frame beyond the chart and are
      // cut at its edges.
      const double from = std::max(plotLeft, layout.x(f) - half);
      const double to = std::min(plotRight, layout.x(last) + half);
      svg += "<rect x=\"" + number(from) + "\" y=\"" + number(top) + "\" width=\"" +
             number(to - from) + "\" height=\"" + number(PlotLayout::kChartHeight) +
             "\" fill=\"" + colour(kShadeColour) + "\"/>\n";
      // The loop's own step then moves on to the frame after the run.
      f = last;
    }
    svg += "<rect x=\"" + number(plotLeft) + "\" y=\"" + number(top) + "\" width=\"" +
           number(plotRight - plotLeft) + "\" height=\"" + number(PlotLayout::kChartHeight) +
           "\" fill=\"none\" stroke=\"#888888\"/>\n";

    // The axes' labels: the name and the value range, the frames.
    svg += text(14, top + PlotLayout::kChartHeight / 2, "middle", v.name,
                " font-weight=\"bold\" transform=\"rotate(-90 14 " +
                    number(top + PlotLayout::kChartHeight / 2) + ")\"");
    // The value axis: the lowest, middle and highest value, each with a
    // light line across the chart.
    const double lo = layout.low[static_cast<size_t>(chart)];
    const double hi = layout.high[static_cast<size_t>(chart)];
    for (double at : {lo, lo + (hi - lo) / 2, hi}) {
      // Labelled with the float that stands there (the largest float at
      // most, where the padding goes beyond it).
      const float value = static_cast<float>(std::clamp<double>(at, -FLT_MAX, FLT_MAX));
      const double y = layout.y(chart, value);
      svg += "<line x1=\"" + number(plotLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
             number(plotRight) + "\" y2=\"" + number(y) + "\" stroke=\"#E4E4E4\"/>\n";
      svg += text(plotLeft - 6, y + 4, "end", formatSingle(value));
    }
    for (int f = 1; f <= layout.frames; ++f) {
      // The first and last frame are labelled whatever the step. A multiple of the step too close
      // to either is dropped, so that the labels do not overlap: with 62 frames and step 5, frame
      // 60 is left out because 2 < 2.5, and with step 2, frame 2 is left out because 1 < 1.5.
      if (f != 1 && f % step != 0 && f != layout.frames) continue;
      if (f != 1 && f != layout.frames && layout.frames - f < step / 2.0) continue;
      if (f != 1 && f - 1 < step * 0.75) continue;
      svg += "<line x1=\"" + number(layout.x(f)) + "\" y1=\"" + number(bottom) + "\" x2=\"" +
             number(layout.x(f)) + "\" y2=\"" + number(bottom + 4) + "\" stroke=\"#888888\"/>\n";
      svg += text(layout.x(f), bottom + 17, "middle", std::to_string(f));
    }
    svg += text((plotLeft + plotRight) / 2, bottom + 33, "middle",
                v.kind == VariableKind::repeating
                    ? "frame (" + v.name + " repeats every " +
                          formatInteger(v.repeat.stepCount) + " steps)"
                    : "frame");

    // The curve, broken where a repeating variable starts its cycle again
    // (a dashed line marks the place).
    std::string points;
    // Writes the points gathered so far as one line and empties them, so that the next point
    // starts a new line.
    auto flush = [&]() {
      if (points.empty()) return;
      svg += "<polyline fill=\"none\" stroke=\"" + stroke +
             "\" stroke-width=\"2.5\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"" + points + "\"/>\n";
      points.clear();
    };
    for (int f = 1; f <= layout.frames; ++f) {
      const float value = c.frames.values[static_cast<size_t>(f) - 1][static_cast<size_t>(chart)];
      if (v.kind == VariableKind::repeating && f > 1) {
        const float before = c.frames.values[static_cast<size_t>(f) - 2][static_cast<size_t>(chart)];
        const float inc = c.table[chart + 1].increment;
        // A step against the sign of the increment means a new cycle: with an increment of 10, the
        // values 0, 10, 20, 0 break before the last. The old part is flushed before the new value
        // is added, so no line joins the two.
        if ((inc > 0 && value < before) || (inc < 0 && value > before)) {
          flush();
          const double x = (layout.x(f - 1) + layout.x(f)) / 2;
          svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(top) + "\" x2=\"" + number(x) +
                 "\" y2=\"" + number(bottom) + "\" stroke=\"" + stroke +
                 "\" stroke-dasharray=\"4 3\"/>\n";
        }
      }
      points += (points.empty() ? "" : " ") + number(layout.x(f)) + "," +
                number(layout.y(chart, value));
    }
    // With one frame the curve is a single point, so a dot marks it.
    if (layout.frames == 1) {
      const float value = c.frames.values[0][static_cast<size_t>(chart)];
      svg += "<circle cx=\"" + number(layout.x(1)) + "\" cy=\"" + number(layout.y(chart, value)) +
             "\" r=\"3\" fill=\"" + stroke + "\"/>\n";
    }
    // The loop flushes only at a break, so the last part, or an unbroken curve, is still waiting
    // here.
    flush();

    // The keys the frames reach, at their values.
    if (v.kind == VariableKind::keyframed) {
      const Variable& sorted = c.table[chart + 1];
      for (int k = 0; k < sorted.keyCount; ++k) {
        const Key& key = sorted.keys[static_cast<size_t>(k)];
        // A key outside the drawn frames has no place on the frame axis; x would put it beyond the
        // chart's edges.
        if (key.frame < 1 || key.frame > layout.frames) continue;
        svg += "<circle cx=\"" + number(layout.x(key.frame)) + "\" cy=\"" +
               number(layout.y(chart, key.value)) + "\" r=\"4.5\" fill=\"#000000\"/>\n";
      }
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace kvx::check
