#include "plot/GnuplotScript.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace veldran {

namespace {

// Colours that stay apart for colour-blind readers, and a marker shape per
// curve on top, for print in grey.
constexpr std::array<std::string_view, 7> Colours = {"#0072b2", "#d55e00", "#009e73", "#cc79a7",
                                                     "#e69f00", "#56b4e9", "#000000"};
constexpr std::array<int, 5> Markers = {7, 5, 13, 9, 15};
// An open triangle pointing down: the rate is at most here.
constexpr int UpperBoundPointType = 10;
constexpr std::string_view UpperBoundKeyColour = "#404040";
constexpr std::string_view UpperBoundTitle = "upper bound (0 errors)";
// A ring around a point whose counting was stopped before its end.
constexpr int UnfinishedMarker = 6;
constexpr std::string_view UnfinishedColour = "#000000";
constexpr std::string_view UnfinishedTitle = "not finished (partial result)";
// Upper-bound markers of several curves often share an x: each curve's
// triangle has a size of its own, so they nest instead of hiding each other.
constexpr std::array<double, 4> UpperBoundSizes = {2.6, 1.9, 1.3, 0.8};
// A legend line longer than this is wrapped, so the legend beside the plot
// leaves the plot its width.
constexpr std::size_t NoteWidth = 34;

// ---- Text ---------------------------------------------------------------

bool IsContinuationIn(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 if none starts
// there (stray continuation, overlong form, surrogate, beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    secondLow = lead == 0xe0 ? 0xa0 : 0x80;
    secondHigh = lead == 0xed ? 0x9f : 0xbf;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    secondLow = lead == 0xf0 ? 0x90 : 0x80;
    secondHigh = lead == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  if (at + length > text.size() || !IsContinuationIn(byte(at + 1), secondLow, secondHigh)) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuationIn(byte(at + i), 0x80, 0xbf)) {
      return 0;
    }
  }
  return length;
}

bool IsControlCharacter(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) {
    return lead < 0x20 || lead == 0x7f;
  }
  // U+0080 to U+009F.
  return sequence.size() == 2 && lead == 0xc2 && static_cast<unsigned char>(sequence[1]) < 0xa0;
}

std::string PrintableText(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      printable += '?';
      ++at;
      continue;
    }
    const std::string_view sequence = text.substr(at, length);
    if (IsControlCharacter(sequence)) {
      printable += ' ';
    } else {
      printable += sequence;
    }
    at += length;
  }
  return printable;
}

bool IsPlainInQuotes(unsigned char c) {
  constexpr std::string_view Harmless = " .,:;=+-()/%";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         Harmless.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsOctalDigit(unsigned char c) {
  return c >= '0' && c <= '7';
}

std::string OctalEscape(unsigned char c) {
  std::string escape = "\\000";
  escape[1] = static_cast<char>('0' + (c >> 6));
  escape[2] = static_cast<char>('0' + ((c >> 3) & 7));
  escape[3] = static_cast<char>('0' + (c & 7));
  return escape;
}

// ---- Numbers ------------------------------------------------------------

// The shortest decimal that reads back as the same double, in the C locale
// whatever the program's locale is.
std::string Number(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

bool IsPositive(double value) {
  return std::isfinite(value) && value > 0.0;
}

bool IsUpperBound(const PlotPoint& point) {
  return point.zeroErrors || !(point.rate > 0.0);
}

bool IsDrawnMeasured(const PlotPoint& point) {
  return std::isfinite(point.x) && !IsUpperBound(point) && IsPositive(point.rate);
}

bool IsDrawnUpperBound(const PlotPoint& point) {
  return std::isfinite(point.x) && IsUpperBound(point) && IsPositive(point.high);
}

bool IsDrawnReference(const std::pair<double, double>& point) {
  return std::isfinite(point.first) && IsPositive(point.second);
}

// An interval end that does not bracket the rate is left out: the bar then
// runs to the rate itself, or down to the bottom of the plot.
bool HasLowEnd(const PlotPoint& point) {
  return IsPositive(point.low) && point.low <= point.rate;
}

double HighEnd(const PlotPoint& point) {
  return std::isfinite(point.high) && point.high >= point.rate ? point.high : point.rate;
}

// ---- Ranges -------------------------------------------------------------

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();

  void Include(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  bool IsEmpty() const { return low > high; }
};

Range MeasuredRates(const Plot& plot) {
  Range rates;
  for (const PlotCurve& curve : plot.curves) {
    for (const PlotPoint& point : curve.points) {
      if (IsDrawnMeasured(point)) {
        rates.Include(HasLowEnd(point) ? point.low : point.rate);
        rates.Include(HighEnd(point));
      } else if (IsDrawnUpperBound(point)) {
        rates.Include(point.high);
      }
    }
  }
  return rates;
}

Range ReferenceRates(const Plot& plot) {
  Range rates;
  for (const ReferenceCurve& reference : plot.references) {
    for (const auto& point : reference.points) {
      if (IsDrawnReference(point)) {
        rates.Include(point.second);
      }
    }
  }
  return rates;
}

// Whole decades around the measured rates, with a little room so that no
// marker sits on the frame; the references are clipped to them. A rate
// cannot pass 1, so neither does the top unless the data do.
Range ErrorRateAxis(const Plot& plot) {
  Range rates = MeasuredRates(plot);
  if (rates.IsEmpty()) {
    rates = ReferenceRates(plot);
  }
  if (rates.IsEmpty()) {
    return {1e-6, 1.0};
  }
  Range axis;
  axis.low = std::pow(10.0, std::floor(std::log10(rates.low * 0.95)));
  axis.high = std::pow(10.0, std::ceil(std::log10(rates.high * 1.05)));
  if (rates.high <= 1.0) {
    axis.high = std::min(axis.high, 1.0);
  }
  if (!(axis.high > axis.low)) {
    axis.high = axis.low * 10.0;
  }
  return axis;
}

Range XAxis(const Plot& plot) {
  Range xs;
  for (const PlotCurve& curve : plot.curves) {
    for (const PlotPoint& point : curve.points) {
      if (IsDrawnMeasured(point) || IsDrawnUpperBound(point)) {
        xs.Include(point.x);
      }
    }
  }
  for (const ReferenceCurve& reference : plot.references) {
    for (const auto& point : reference.points) {
      if (IsDrawnReference(point)) {
        xs.Include(point.first);
      }
    }
  }
  for (double tic : plot.xTics) {
    if (std::isfinite(tic)) {
      xs.Include(tic);
    }
  }
  if (xs.IsEmpty()) {
    return {0.0, 1.0};
  }
  if (!(xs.high > xs.low)) {
    return {xs.low - 1.0, xs.high + 1.0};
  }
  const double margin = 0.03 * (xs.high - xs.low);
  return {xs.low - margin, xs.high + margin};
}

// ---- Script -------------------------------------------------------------

std::string DatablockName(char kind, std::size_t index) {
  return std::string("$") + kind + std::to_string(index);
}

void AppendDatablock(std::string& script, const std::string& name,
                     const std::vector<std::vector<double>>& rows) {
  script += name + " << EOD\n";
  for (const auto& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column != 0) {
        script += ' ';
      }
      script += Number(row[column]);
    }
    script += '\n';
  }
  script += "EOD\n";
}

// A curve's line joins measured neighbours only: a point without a rate
// between them (no error, or nothing drawable) ends the line with a blank
// row, so no line claims a rate where none was measured.
std::vector<std::vector<double>> MeasuredRows(const PlotCurve& curve, double axisBottom) {
  std::vector<std::vector<double>> rows;
  for (const PlotPoint& point : curve.points) {
    if (IsDrawnMeasured(point)) {
      rows.push_back(
          {point.x, point.rate, HasLowEnd(point) ? point.low : axisBottom, HighEnd(point)});
    } else if (!rows.empty() && !rows.back().empty()) {
      rows.emplace_back();
    }
  }
  if (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
  }
  return rows;
}

std::vector<std::vector<double>> UpperBoundRows(const PlotCurve& curve) {
  std::vector<std::vector<double>> rows;
  for (const PlotPoint& point : curve.points) {
    if (IsDrawnUpperBound(point)) {
      rows.push_back({point.x, point.high});
    }
  }
  return rows;
}

// Where an unfinished point is drawn: its rate, or its upper bound.
std::vector<std::vector<double>> UnfinishedRows(const PlotCurve& curve) {
  std::vector<std::vector<double>> rows;
  for (const PlotPoint& point : curve.points) {
    if (!point.unfinished) {
      continue;
    }
    if (IsDrawnMeasured(point)) {
      rows.push_back({point.x, point.rate});
    } else if (IsDrawnUpperBound(point)) {
      rows.push_back({point.x, point.high});
    }
  }
  return rows;
}

std::vector<std::vector<double>> ReferenceRows(const ReferenceCurve& reference) {
  std::vector<std::vector<double>> rows;
  for (const auto& point : reference.points) {
    if (IsDrawnReference(point)) {
      rows.push_back({point.first, point.second});
    }
  }
  return rows;
}

void AppendTerminal(std::string& script, PlotFormat format) {
  const std::string common = " size 960,600 enhanced linewidth 1.2 background \"#ffffff\" font \"";
  if (format == PlotFormat::Svg) {
    script += "set terminal svg" + common + "sans-serif,12\" fixed\n";
    return;
  }
  // Cairo draws smoother lines and text; plain libgd is the fall-back.
  script += "if (strstrt(\" \".GPVAL_TERMINALS.\" \", \" pngcairo \") > 0) {\n";
  script += "  set terminal pngcairo" + common + "Sans,10\"\n";
  script += "} else {\n";
  script += "  set terminal png" + common + "Sans,10\"\n";
  script += "}\n";
}

void AppendLabel(std::string& script, std::string_view command, const std::string& text) {
  if (!text.empty()) {
    script += "set " + std::string(command) + " " + GnuplotQuoted(text) + " noenhanced\n";
  }
}

// The step of tics at whole numbers: 1, 2 or 5 times a power of ten, the
// smallest that leaves at most ten intervals over the span.
double WholeNumberTicStep(double span) {
  for (double decade = 1.0;; decade *= 10.0) {
    for (const double step : {1.0, 2.0, 5.0}) {
      if (span / (step * decade) <= 10.0) {
        return step * decade;
      }
    }
  }
}

void AppendXTics(std::string& script, const Plot& plot, const Range& x) {
  if (!plot.xTics.empty()) {
    std::string tics;
    for (double tic : plot.xTics) {
      if (std::isfinite(tic)) {
        tics += (tics.empty() ? "" : ", ") + Number(tic);
      }
    }
    script += "set xtics (" + tics + ")\n";
  } else if (plot.integerX) {
    const double step = WholeNumberTicStep(x.high - x.low);
    script +=
        "set xtics " + Number(std::ceil(x.low / step) * step + 0.0) + ", " + Number(step) + "\n";
    script += "set format x \"%.0f\"\n";
  }
}

// The second scale on top, over the same range as the first.
void AppendX2Axis(std::string& script, const Plot& plot, const Range& x) {
  if (plot.x2Tics.empty()) {
    return;
  }
  std::string tics;
  for (const AxisTic& tic : plot.x2Tics) {
    if (std::isfinite(tic.x) && tic.x >= x.low && tic.x <= x.high) {
      tics += (tics.empty() ? "" : ", ") + GnuplotQuoted(tic.label) + " " + Number(tic.x);
    }
  }
  script += "set x2range [" + Number(x.low) + ":" + Number(x.high) + "]\n";
  script += "set xtics nomirror\n";
  if (!tics.empty()) {
    script += "set x2tics (" + tics + ")\n";
  }
  AppendLabel(script, "x2label", plot.x2Label);
}

// A partial result says so above everything else, on a line of its own.
void AppendTitle(std::string& script, const Plot& plot) {
  if (!plot.partial) {
    AppendLabel(script, "title", plot.title);
    return;
  }
  const std::string partial = "partial result: the ringed points were not finished";
  script += "set title " + GnuplotQuoted(partial);
  if (!plot.title.empty()) {
    script += " . \"\\n\" . " + GnuplotQuoted(plot.title);
  }
  script += " noenhanced\n";
}

void AppendAxes(std::string& script, const Plot& plot) {
  const Range x = XAxis(plot);
  const Range y = ErrorRateAxis(plot);
  script += "set xrange [" + Number(x.low) + ":" + Number(x.high) + "]\n";
  script += "set logscale y 10\n";
  script += "set yrange [" + Number(y.low) + ":" + Number(y.high) + "]\n";
  script += "set format y \"10^{%L}\"\n";
  script += "set mytics 10\n";
  AppendXTics(script, plot, x);
  AppendX2Axis(script, plot, x);
  script +=
      "set grid xtics ytics mytics lt 1 lc rgb \"#c8c8c8\" lw 0.8, lt 1 lc rgb \"#ececec\" lw "
      "0.6\n";
  script += "set border lw 1.0\n";
  script += "set errorbars 1.5\n";
}

// The legend stands beside the plot, top right, in one column: it hides no
// point and takes none of the plot's height; gnuplot makes the right margin
// as wide as its widest entry.
void AppendKey(std::string& script) {
  script += "set key outside right top vertical Left reverse noenhanced spacing 1.2 samplen 2\n";
  script += "set key box lt 1 lc rgb \"#b0b0b0\"\n";
}

std::string Style(std::string_view colour, std::string_view rest) {
  return " lc rgb \"" + std::string(colour) + "\" " + std::string(rest);
}

std::string Titled(const std::string& title) {
  return " title " + GnuplotQuoted(title) + " noenhanced";
}

// A note split at blanks into lines of at most NoteWidth characters (a
// longer word stays whole). Bytes are counted, which errs on the short side
// for text beyond ASCII.
std::vector<std::string> WrappedNote(std::string_view note) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < note.size()) {
    const std::size_t end = std::min(note.find(' ', at), note.size());
    const std::string_view word = note.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > NoteWidth) {
      lines.push_back(line);
      line.clear();
    }
    if (!word.empty()) {
      line.append(line.empty() ? "" : " ").append(word);
    }
    at = end + 1;
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

struct PlotElements {
  std::vector<std::string> elements;
  bool anyData = false;
};

std::string UpperBoundMarker(double size, double pointScale) {
  return "pt " + std::to_string(UpperBoundPointType) + " ps " + Number(size * pointScale) +
         " lw 1.5";
}

// The plot command's parts in legend order: the measured curves, the
// references, one entry that explains the upper-bound marker, one for the
// ring of unfinished points, then the notes.
PlotElements PlotElementsOf(const Plot& plot, double pointScale) {
  PlotElements parts;
  std::vector<std::string>& elements = parts.elements;
  bool anyUpperBound = false;
  bool anyUnfinished = false;
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    const PlotCurve& curve = plot.curves[i];
    const CurveStyle style = plot.StyleOfCurve(i);
    const std::string_view colour = Colours[style.colour % Colours.size()];
    const std::string marker = "pt " + std::to_string(Markers[style.marker % Markers.size()]) +
                               " ps " + Number(1.1 * pointScale);
    const bool hasMeasured = std::any_of(curve.points.begin(), curve.points.end(), IsDrawnMeasured);
    const bool hasUpperBounds =
        std::any_of(curve.points.begin(), curve.points.end(), IsDrawnUpperBound);
    elements.push_back((hasMeasured ? DatablockName('c', i) + " using 1:2:3:4 with yerrorlines"
                                    : std::string("keyentry with linespoints")) +
                       Style(colour, "lw 1.5 " + marker) + Titled(curve.title));
    if (hasUpperBounds) {
      const double size = UpperBoundSizes[i % UpperBoundSizes.size()];
      elements.push_back(DatablockName('u', i) + " using 1:2 with points" +
                         Style(colour, UpperBoundMarker(size, pointScale)) + " notitle");
    }
    if (!UnfinishedRows(curve).empty()) {
      elements.push_back(DatablockName('p', i) + " using 1:2 with points" +
                         Style(UnfinishedColour, "pt " + std::to_string(UnfinishedMarker) + " ps " +
                                                     Number(2.6 * pointScale) + " lw 1") +
                         " notitle");
      anyUnfinished = true;
    }
    parts.anyData = parts.anyData || hasMeasured || hasUpperBounds;
    anyUpperBound = anyUpperBound || hasUpperBounds;
  }
  for (std::size_t i = 0; i < plot.references.size(); ++i) {
    const ReferenceCurve& reference = plot.references[i];
    const bool hasPoints =
        std::any_of(reference.points.begin(), reference.points.end(), IsDrawnReference);
    elements.push_back(
        (hasPoints ? DatablockName('r', i) + " using 1:2 with lines"
                   : std::string("keyentry with lines")) +
        Style(Colours[plot.ColourOfReference(i) % Colours.size()], "dt (8,5) lw 1.3") +
        Titled(reference.title));
    parts.anyData = parts.anyData || hasPoints;
  }
  if (anyUpperBound) {
    elements.push_back("keyentry with points" +
                       Style(UpperBoundKeyColour, UpperBoundMarker(1.8, pointScale)) +
                       Titled(std::string(UpperBoundTitle)));
  }
  if (anyUnfinished) {
    elements.push_back("keyentry with points" +
                       Style(UnfinishedColour, "pt " + std::to_string(UnfinishedMarker) + " ps " +
                                                   Number(1.8 * pointScale) + " lw 1") +
                       Titled(std::string(UnfinishedTitle)));
  }
  // A note has no sample: a line in the background's colour.
  for (const std::string& note : plot.notes) {
    for (const std::string& line : WrappedNote(note)) {
      elements.push_back("keyentry with lines" + Style("#ffffff", "lw 0.1") + Titled(line));
    }
  }
  return parts;
}

void AppendDatablocks(std::string& script, const Plot& plot) {
  const double axisBottom = ErrorRateAxis(plot).low;
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    const auto measured = MeasuredRows(plot.curves[i], axisBottom);
    const auto upperBounds = UpperBoundRows(plot.curves[i]);
    const auto unfinished = UnfinishedRows(plot.curves[i]);
    if (!measured.empty()) {
      AppendDatablock(script, DatablockName('c', i), measured);
    }
    if (!upperBounds.empty()) {
      AppendDatablock(script, DatablockName('u', i), upperBounds);
    }
    if (!unfinished.empty()) {
      AppendDatablock(script, DatablockName('p', i), unfinished);
    }
  }
  for (std::size_t i = 0; i < plot.references.size(); ++i) {
    const auto rows = ReferenceRows(plot.references[i]);
    if (!rows.empty()) {
      AppendDatablock(script, DatablockName('r', i), rows);
    }
  }
}

void AppendKeyAndPlotCommand(std::string& script, const Plot& plot, PlotFormat format) {
  // The SVG terminal draws its markers larger than cairo does.
  const double pointScale = format == PlotFormat::Svg ? 0.7 : 1.0;
  PlotElements parts = PlotElementsOf(plot, pointScale);
  AppendKey(script);
  std::vector<std::string>& elements = parts.elements;
  // gnuplot refuses a plot of legend entries alone.
  if (!parts.anyData) {
    elements.insert(elements.begin(), "NaN notitle");
  }
  script += "plot ";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    script += (i == 0 ? "" : ", \\\n     ") + elements[i];
  }
  script += '\n';
}

}  // namespace

std::string GnuplotQuoted(std::string_view text) {
  std::string quoted = "\"";
  // gnuplot reads on past three octal digits, so a digit that follows an
  // escape is escaped too.
  bool afterEscape = false;
  for (const char c : PrintableText(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsPlainInQuotes(byte) && !(afterEscape && IsOctalDigit(byte))) {
      quoted += c;
      afterEscape = false;
    } else {
      quoted += OctalEscape(byte);
      afterEscape = true;
    }
  }
  quoted += '"';
  return quoted;
}

std::string GnuplotScript(const Plot& plot, PlotFormat format) {
  std::string script = "set encoding utf8\n";
  AppendTerminal(script, format);
  AppendDatablocks(script, plot);
  AppendTitle(script, plot);
  AppendLabel(script, "xlabel", plot.xLabel);
  AppendLabel(script, "ylabel", plot.yLabel);
  AppendAxes(script, plot);
  AppendKeyAndPlotCommand(script, plot, format);
  return script;
}

}  // namespace veldran
