// The values of a check as an SVG picture: one chart per variable, stacked
// in definition order, each with the variable's name and its value range
// on the left, the frames along the bottom, the curve of its values at
// every frame from 1 to the stop frame, a dot at every key a keyframed
// variable reaches, a dashed line where a repeating variable's cycle starts
// again, and the frames that START, STOP and SKIP leave out shaded.
//
// The layout is exposed so that a test can find, in the rendered picture,
// where a value must stand.
#pragma once

#include <string>
#include <vector>

#include "kvx-check/control_file.h"

namespace kvx::check {

struct PlotLayout {
  static constexpr double kWidth = 720;
  static constexpr double kLeft = 110;  // room for the name and the value labels
  static constexpr double kRight = 20;
  static constexpr double kTop = 50;    // the title
  static constexpr double kChartHeight = 120;
  static constexpr double kGap = 50;    // the frame labels below each chart

  int frames = 0;  // the stop frame: frames 1 to frames are drawn
  int charts = 0;
  std::vector<double> low, high;  // each chart's value range, finite

  double height() const;
  double x(int frame) const;
  // Where `value` stands in chart `chart` (0-based), never outside it.
  double y(int chart, float value) const;
  double chartTop(int chart) const;
};

PlotLayout plotLayout(const ControlFile& c);
std::string plotSvg(const ControlFile& c, const PlotLayout& layout);

// The curve colour of chart `chart` as 0xRRGGBB; keys are drawn in black
// and left-out frames in kShadeColour.
unsigned curveColour(int chart);
constexpr unsigned kShadeColour = 0xDDDDDD;

}  // namespace kvx::check
