#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veldran {

// One measured settings point: the symbol error rate and its 95 % interval.
// A point without errors has no rate to show on a log scale; it is drawn at
// the interval's upper end with its own marker, and the curve's line stops
// there. A point whose counting stopped before its end (an interrupted
// result) is marked as not finished.
struct PlotPoint {
  double x = 0.0;
  double rate = 0.0;
  double low = 0.0;
  double high = 0.0;
  bool zeroErrors = false;
  bool unfinished = false;
};

// The measured points of one combination of the other swept settings.
struct PlotCurve {
  std::string title;
  std::vector<PlotPoint> points;
};

// A computed error rate, drawn as a dashed line.
struct ReferenceCurve {
  std::string title;
  std::vector<std::pair<double, double>> points;
};

// The colour and marker of a curve, by their number in the plot's sets.
struct CurveStyle {
  std::size_t colour = 0;
  std::size_t marker = 0;
};

// A labelled tic of the second x axis, at a position on the first.
struct AxisTic {
  double x = 0.0;
  std::string label;
};

// The error rate is always on a log scale; xTics, when given, replace the
// automatic x tics (the harmonics of the carriers, for instance), and an x
// that is an integer setting gets tics at whole numbers only. The second x
// axis, on top, shows another scale of the same x (Es/N0 in dB over the
// noise level) at the tics given. A partial result says so in its title.
// The notes are lines of the legend without a sample: what the reader must
// know to read the plot right.
struct Plot {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  std::vector<double> xTics;
  bool integerX = false;
  std::string x2Label;
  std::vector<AxisTic> x2Tics;
  bool partial = false;
  std::vector<std::string> notes;
  std::vector<PlotCurve> curves;
  std::vector<ReferenceCurve> references;
  // Curve i takes colour i and marker i, and reference i the colour of
  // curve i (so a caller that orders both alike pairs them by colour),
  // unless styles are given here: curveStyles[i] for curve i, and
  // referenceColours[i] for reference i.
  std::vector<CurveStyle> curveStyles;
  std::vector<std::size_t> referenceColours;

  CurveStyle StyleOfCurve(std::size_t i) const {
    return i < curveStyles.size() ? curveStyles[i] : CurveStyle{i, i};
  }
  std::size_t ColourOfReference(std::size_t i) const {
    return i < referenceColours.size() ? referenceColours[i] : i;
  }
};

enum class PlotFormat { Svg, Png };

// The picture format a file name asks for by its ending (.svg or .png, in
// any case); none for any other name.
std::optional<PlotFormat> PlotFormatOf(std::string_view path);

// Why bytes said to be a picture of this format are not one, or nothing: a
// PNG begins with its signature and ends with its IEND chunk; an SVG's first
// element (after an XML declaration, comments and a document type) is the
// svg root element, and the text ends with its closing tag. Checked before a
// drawn picture replaces a file, so that whatever else a plotting program
// printed never takes a good picture's place.
std::optional<std::string> PictureRefusal(std::string_view bytes, PlotFormat format);

}  // namespace veldran
