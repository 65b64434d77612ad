/*
 * Checks the gnuplot script text that GnuplotScript builds from a Plot, along with GnuplotQuoted
 * and PlotFormatOf, without running gnuplot. Small readers turn the script back into data:
 * Datablock gives the numeric rows of an inline block, PlotElementsOf the items of the plot
 * command, SetLine one setting and YRangeOf the vertical limits, while ReadAsGnuplotWould decodes
 * a quoted string. A typical test builds a Plot, generates the script and compares what these
 * readers return with the expected values. The tests share no mutable state; many start from
 * SmallPlot or a sample plot, which return a fresh Plot on each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plot/GnuplotScript.h"
#include "plot/tests/HostileTitles.h"
#include "plot/tests/SamplePlots.h"

namespace veldran {
namespace {

using Rows = std::vector<std::vector<double>>;

// The rows of datablock `name` as gnuplot reads them back.
std::optional<Rows> Datablock(const std::string& script, const std::string& name) {
  // `name` includes the dollar sign. A block that is not there gives nullopt, so a test can demand
  // that a block without rows is not written at all.
  const std::string head = name + " << EOD\n";
  const std::size_t start = script.find(head);
  if (start == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t body = start + head.size();
  std::istringstream lines(script.substr(body, script.find("EOD\n", body) - body));
  Rows rows;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    // The row is added before its fields are read, so a blank line comes back as an empty row.
    // TheLineStopsAtPointsWithoutErrors needs this to see the break in a curve.
    std::vector<double>& row = rows.emplace_back();
    for (std::string field; fields >> field;) {
      // The tests compare these doubles exactly, so they pass only if the script printed enough
      // digits; 17 significant ones are enough for any double.
      row.push_back(std::strtod(field.c_str(), nullptr));
    }
  }
  return rows;
}

std::vector<std::string> LinesOf(const std::string& script) {
  std::vector<std::string> lines;
  std::istringstream stream(script);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The parts of the plot command, one per drawn or listed item.
std::vector<std::string> PlotElementsOf(const std::string& script) {
  std::vector<std::string> elements;
  bool inPlot = false;
  for (std::string line : LinesOf(script)) {
    // rfind with position 0 matches only at the start of the line, so the word inside a label does
    // not begin the command.
    if (line.rfind("plot ", 0) == 0) {
      inPlot = true;
      line.erase(0, 5);
    }
    if (!inPlot) {
      continue;
    }
    const std::size_t first = line.find_first_not_of(' ');
    // A line ending in comma, space and backslash goes on to the next one. `$c0 using 1:2, \` is
    // stored as `$c0 using 1:2`, and the first line without that ending closes the command.
    const bool continued = line.size() >= 3 && line.compare(line.size() - 3, 3, ", \\") == 0;
    elements.push_back(line.substr(first, line.size() - first - (continued ? 3 : 0)));
    inPlot = continued;
  }
  return elements;
}

std::pair<double, double> YRangeOf(const std::string& script) {
  const std::string head = "set yrange [";
  // The script must hold a yrange line; the position is used without a check.
  const std::size_t start = script.find(head) + head.size();
  char* colon = nullptr;
  // strtod leaves `colon` where the low limit ended. For `[1e-05:1]` that is the colon itself, so
  // the high limit is read from one character further on.
  const double low = std::strtod(script.c_str() + start, &colon);
  return {low, std::strtod(colon + 1, nullptr)};
}

// What gnuplot makes of one of our double-quoted strings, read with
// exactly three digits per octal escape; nullopt if anything in it could be
// read another way (a raw special character, a digit gnuplot would take
// into the escape before it).
std::optional<std::string> ReadAsGnuplotWould(const std::string& quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    return std::nullopt;
  }
  // Besides letters and digits, only these characters may stand unescaped. Adding one here loosens
  // what GnuplotQuoted is allowed to write raw.
  const std::string plain = " .,:;=+-()/%";
  std::string text;
  bool afterEscape = false;
  for (std::size_t i = 1; i + 1 < quoted.size();) {
    const char c = quoted[i];
    if (c == '\\') {
      // Three digits must fit before the closing quote. `"\303"` has size 6 and i is 1, so i + 4 =
      // 5 is still inside; `"\30"` has size 5 and is refused.
      if (i + 4 >= quoted.size() ||
          quoted.substr(i + 1, 3).find_first_not_of("01234567") != std::string::npos) {
        return std::nullopt;
      }
      // The digits are octal and give one byte: 303 becomes 195, the first byte of a two-byte
      // UTF-8 character.
      text += static_cast<char>(std::stoi(quoted.substr(i + 1, 3), nullptr, 8));
      i += 4;
      afterEscape = true;
      continue;
    }
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric && plain.find(c) == std::string::npos) {
      return std::nullopt;
    }
    // An octal digit right after an escape has to be escaped too: `\2517` is refused, `\251\067`
    // is read as the byte and a 7. The digits 8 and 9 cannot extend an octal escape, so they pass.
    if (afterEscape && c >= '0' && c <= '7') {
      return std::nullopt;
    }
    text += c;
    afterEscape = false;
    ++i;
  }
  return text;
}

// Only the last extension counts, in upper or lower case. A bare `.png` is enough, while a missing
// dot, a further extension or a trailing slash gives no format.
TEST(PlotFormatOf, TakesTheFormatFromTheNamesEndingInAnyCase) {
  const struct {
    const char* path;
    std::optional<PlotFormat> format;
  } cases[] = {
      {"rates.svg", PlotFormat::Svg},
      {"out/RATES.SVG", PlotFormat::Svg},
      {"a.b.Png", PlotFormat::Png},
      {".png", PlotFormat::Png},
      {"rates.svg.txt", std::nullopt},
      {"rates.jpeg", std::nullopt},
      {"png", std::nullopt},
      {"rates.png/", std::nullopt},
      {"", std::nullopt},
      {"ratespng", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlotFormatOf(c.path), c.format) << c.path;
  }
}

// Covers the main kinds of point: measured ones with an interval, ones without errors (last field
// true, the fourth value being the upper bound), a curve with upper bounds only, and a reference
// that starts at zero. Thirds, sevenths and 1e-300 are there because they show any digit lost in
// printing. Several tests rely on these exact points and their order.
Plot SmallPlot() {
  Plot plot;
  plot.title = "rates";
  plot.xLabel = "NoiseLevel";
  plot.yLabel = "symbol error rate";
  plot.curves.push_back({"PskOrder 2",
                         {{0.0, 0.0, 0.0, 1.25e-4, true},
                          {10.0, 1.0 / 3.0, 0.2, 0.45, false},
                          {20.0, 0.1234567890123456789, 0.1, 0.15, false}}});
  plot.curves.push_back({"PskOrder 4", {{5.0, 0.0, 0.0, 3.0 / 7.0, true}}});
  plot.references.push_back({"reference", {{0.0, 0.0}, {1.0, 1e-300}, {2.0, 2.0 / 3.0}}});
  return plot;
}

TEST(GnuplotScript, CarriesEveryPointInlineToTheLastBit) {
  const std::string script = GnuplotScript(SmallPlot(), PlotFormat::Png);
  // The columns of a $c block are x, rate, low and high; the point without errors at x = 0 is
  // absent here and goes to $u0 as x and upper bound.
  EXPECT_EQ(Datablock(script, "$c0"),
            (Rows{{10.0, 1.0 / 3.0, 0.2, 0.45}, {20.0, 0.1234567890123456789, 0.1, 0.15}}));
  EXPECT_EQ(Datablock(script, "$u0"), (Rows{{0.0, 1.25e-4}}));
  // A curve with no errors at all has upper bounds only.
  EXPECT_EQ(Datablock(script, "$c1"), std::nullopt);
  EXPECT_EQ(Datablock(script, "$u1"), (Rows{{5.0, 3.0 / 7.0}}));
  // A zero rate has no place on a log scale.
  EXPECT_EQ(Datablock(script, "$r0"), (Rows{{1.0, 1e-300}, {2.0, 2.0 / 3.0}}));
}

TEST(GnuplotScript, NamesNoFileAndRunsNothing) {
  for (const Plot& plot : {SmallPlot(), SampleErrorRatePlot(), SampleCarrierPlot(), Plot{}}) {
    for (const PlotFormat format : {PlotFormat::Svg, PlotFormat::Png}) {
      const std::string script = GnuplotScript(plot, format);
      // The search covers the whole script, labels included, so the titles of the plots used here
      // must not contain any of these words.
      for (const char* word : {"output", "load", "call", "system", "`", "print", "cd ", "pwd"}) {
        EXPECT_EQ(script.find(word), std::string::npos) << word << " in\n" << script;
      }
      const std::vector<std::string> elements = PlotElementsOf(script);
      ASSERT_FALSE(elements.empty()) << script;
      for (const std::string& element : elements) {
        // A datablock name starts with a dollar sign, whereas a file name would start with a quote
        // and fail here. `NaN notitle` lets a plot without data still have a valid plot command.
        const bool inline_data = element.rfind("$", 0) == 0;
        const bool legend_only = element.rfind("keyentry ", 0) == 0;
        EXPECT_TRUE(inline_data || legend_only || element == "NaN notitle") << element;
      }
    }
  }
}

TEST(GnuplotScript, DrawsOnStandardOutputWithTheFormatsTerminal) {
  const std::string svg = GnuplotScript(SmallPlot(), PlotFormat::Svg);
  EXPECT_NE(svg.find("\nset terminal svg size 960,600 "), std::string::npos) << svg;
  EXPECT_EQ(svg.find("png"), std::string::npos) << svg;
  const std::string png = GnuplotScript(SmallPlot(), PlotFormat::Png);
  // Both PNG terminals must be named in the one script. Unlike the SVG check, the search is not
  // tied to the start of a line.
  EXPECT_NE(png.find("set terminal pngcairo size 960,600 "), std::string::npos) << png;
  EXPECT_NE(png.find("set terminal png size 960,600 "), std::string::npos) << png;
  EXPECT_EQ(png.find("svg"), std::string::npos) << png;
}

TEST(GnuplotScript, ListsCurvesThenReferencesThenTheUpperBoundMarker) {
  const std::vector<std::string> elements =
      PlotElementsOf(GnuplotScript(SmallPlot(), PlotFormat::Svg));
  // Two elements for each curve, one for the reference and one for the marker make 2 * 2 + 1 + 1 =
  // 6. The assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(elements.size(), 6u);
  EXPECT_NE(elements[0].find("$c0 using 1:2:3:4 with yerrorlines"), std::string::npos);
  EXPECT_NE(elements[0].find("title \"PskOrder 2\" noenhanced"), std::string::npos);
  EXPECT_NE(elements[1].find("$u0 using 1:2 with points"), std::string::npos);
  EXPECT_NE(elements[1].find("notitle"), std::string::npos);
  // The curve that has only upper bounds is listed all the same.
  EXPECT_NE(elements[2].find("keyentry"), std::string::npos);
  EXPECT_NE(elements[2].find("title \"PskOrder 4\""), std::string::npos);
  EXPECT_NE(elements[3].find("$u1 using 1:2 with points"), std::string::npos);
  EXPECT_NE(elements[4].find("$r0 using 1:2 with lines"), std::string::npos);
  EXPECT_NE(elements[4].find(" dt "), std::string::npos);
  // The marker is explained in the legend at the end, when there are upper bounds.
  EXPECT_NE(elements.back().find("title \"upper bound (0 errors)\""), std::string::npos);
}

TEST(GnuplotScript, HarmonicsBecomeTheXTics) {
  const std::string script = GnuplotScript(SampleCarrierPlot(), PlotFormat::Png);
  EXPECT_NE(script.find("\nset xtics (7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29)\n"),
            std::string::npos)
      << script;
  // This sample sets no tics of its own, so the choice is left to gnuplot and no such line may
  // appear.
  EXPECT_EQ(GnuplotScript(SampleErrorRatePlot(), PlotFormat::Png).find("set xtics"),
            std::string::npos);
}

// The low limit is the power of ten below the smallest positive value and the high limit the one
// above the largest, so 2.3e-5 gives 1e-5 and 0.02 gives 0.1. A value exactly on a decade gets a
// further one as room: 1e-3 gives 1e-4 and 1e-2 gives 0.1. The top stops at 1, and without any
// data the range is 1e-6 to 1.
TEST(GnuplotScript, ErrorRateAxisSpansWholeDecadesAroundTheMeasurements) {
  const auto measured = [](double rate, double low, double high) {
    return PlotPoint{1.0, rate, low, high, false};
  };
  // Its upper bound 1.25e-4 lies below the measured rates of its case and so has to pull the low
  // limit down to 1e-4.
  const PlotPoint zero{2.0, 0.0, 0.0, 1.25e-4, true};
  // Beside measurements the reference has no say: with 0.009 to 0.02 measured the axis stays 1e-3
  // to 0.1, despite 1e-30 and 0.5 here. Alone it sets the range, 1e-31 to 1.
  const ReferenceCurve steep{"reference", {{0.0, 1e-30}, {1.0, 0.5}}};
  const struct {
    const char* what;
    std::vector<PlotPoint> points;
    std::vector<ReferenceCurve> references;
    double low;
    double high;
  } cases[] = {
      {"interval ends", {measured(1e-3, 2.3e-5, 2e-3), measured(0.4, 0.35, 0.45)}, {}, 1e-5, 1.0},
      {"upper bound below the rates", {zero, measured(0.01, 0.009, 0.02)}, {}, 1e-4, 0.1},
      {"room below a decade", {measured(2e-3, 1e-3, 3e-3)}, {}, 1e-4, 1e-2},
      {"room above a decade", {measured(5e-3, 4e-3, 1e-2)}, {}, 1e-3, 0.1},
      {"never above 1", {measured(0.9, 0.8, 1.0)}, {}, 0.1, 1.0},
      {"references are clipped", {measured(0.01, 0.009, 0.02)}, {steep}, 1e-3, 0.1},
      {"references alone", {}, {steep}, 1e-31, 1.0},
      {"no interval", {measured(0.01, 0.0, 0.0)}, {}, 1e-3, 0.1},
      {"nothing", {}, {}, 1e-6, 1.0},
  };
  for (const auto& c : cases) {
    Plot plot;
    plot.curves.push_back({"curve", c.points});
    plot.references = c.references;
    const auto [low, high] = YRangeOf(GnuplotScript(plot, PlotFormat::Svg));
    // The comparison allows a few units in the last place, since a power of ten may be computed
    // with a rounding error.
    EXPECT_DOUBLE_EQ(low, c.low) << c.what;
    EXPECT_DOUBLE_EQ(high, c.high) << c.what;
  }
}

TEST(GnuplotScript, BarWithoutLowEndRunsToTheBottomOfTheAxis) {
  Plot plot;
  plot.curves.push_back({"curve", {{1.0, 0.01, 0.0, 0.02, false}, {2.0, 0.05, 0.06, 0.04, false}}});
  const std::string script = GnuplotScript(plot, PlotFormat::Svg);
  // An interval that does not hold its rate is narrowed to the rate.
  EXPECT_EQ(Datablock(script, "$c0"), (Rows{{1.0, 0.01, 1e-3, 0.02}, {2.0, 0.05, 1e-3, 0.05}}));
}

TEST(GnuplotScript, LeavesOutPointsThatAreNotNumbers) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  Plot plot;
  // One bad value is enough to drop a point, whether it is the x, the rate or the upper bound.
  // Only x = 2 survives, and as the single point without errors has a NaN bound, $u0 is not
  // written.
  plot.curves.push_back({"curve",
                         {{nan, 0.1, 0.05, 0.2, false},
                          {1.0, inf, 0.05, 0.2, false},
                          {2.0, 0.1, 0.05, 0.2, false},
                          {3.0, 0.0, 0.0, nan, true}}});
  plot.references.push_back({"reference", {{inf, 0.1}, {1.0, nan}, {2.0, 0.2}}});
  const std::string script = GnuplotScript(plot, PlotFormat::Png);
  EXPECT_EQ(Datablock(script, "$c0"), (Rows{{2.0, 0.1, 0.05, 0.2}}));
  EXPECT_EQ(Datablock(script, "$u0"), std::nullopt);
  EXPECT_EQ(Datablock(script, "$r0"), (Rows{{2.0, 0.2}}));
  // The search is case-sensitive: it catches numbers printed as `nan` or `inf` but not gnuplot's
  // own `NaN`.
  EXPECT_EQ(script.find("nan"), std::string::npos);
  EXPECT_EQ(script.find("inf"), std::string::npos);
}

TEST(GnuplotQuoted, MeansExactlyTheTitleAndNothingElse) {
  for (const HostileTitle& c : HostileTitleCases) {
    const std::string quoted = GnuplotQuoted(c.title);
    // A string the reader refuses gives nullopt, which never equals `shown`, so unsafe quoting
    // fails just as a wrong text does.
    EXPECT_EQ(ReadAsGnuplotWould(quoted), c.shown) << quoted;
  }
}

TEST(GnuplotScript, EveryTitleIsQuotedAndNotMarkup) {
  for (const HostileTitle& c : HostileTitleCases) {
    Plot plot = SmallPlot();
    plot.title = plot.xLabel = plot.yLabel = c.title;
    plot.curves[0].title = plot.curves[1].title = plot.references[0].title = c.title;
    const std::string script = GnuplotScript(plot, PlotFormat::Svg);
    const std::string quoted = GnuplotQuoted(c.title);
    // gnuplot runs what stands between backquotes and expands macros after an at sign, so neither
    // may appear raw anywhere in the script.
    EXPECT_EQ(script.find('`'), std::string::npos) << script;
    EXPECT_EQ(script.find('@'), std::string::npos) << script;
    std::size_t uses = 0;
    for (std::size_t at = script.find(quoted); at != std::string::npos;
         at = script.find(quoted, at + 1)) {
      // The 11 characters are the length of ` noenhanced`, which turns off gnuplot's markup such
      // as `^` and `_`; it has to follow each use directly.
      EXPECT_EQ(script.compare(at + quoted.size(), 11, " noenhanced"), 0) << script;
      ++uses;
    }
    // The plot title, two axis labels, two curves and one reference make six uses; a lower count
    // means some title was written without GnuplotQuoted.
    EXPECT_EQ(uses, 6u) << script;
  }
}

// The line that sets `command`, or nothing.
std::optional<std::string> SetLine(const std::string& script, const std::string& command) {
  for (const std::string& line : LinesOf(script)) {
    // The space after the command keeps a longer name with the same beginning from matching. The
    // first matching line wins.
    if (line.rfind("set " + command + " ", 0) == 0) {
      return line;
    }
  }
  return std::nullopt;
}

// The interval runs 20 % to either side, so rate 0.1 gets about 0.08 to 0.12, and both ends are
// positive for a positive rate.
PlotPoint Measured(double x, double rate) {
  return {x, rate, rate * 0.8, rate * 1.2, false};
}

PlotPoint NoErrors(double x) {
  return {x, 0.0, 0.0, 1e-4, true};
}

// A line joins measured neighbours only: the points without errors between
// them break it (a blank row ends a line in gnuplot's data) and are drawn
// as upper bounds alone.
TEST(GnuplotScript, TheLineStopsAtPointsWithoutErrors) {
  Plot plot;
  const PlotPoint a = Measured(0, 4.5e-3);
  const PlotPoint b = Measured(3, 5e-3);
  const PlotPoint c = Measured(4, 3e-2);
  plot.curves.push_back({"curve", {a, NoErrors(1), NoErrors(2), b, c, NoErrors(5)}});
  const std::string script = GnuplotScript(plot, PlotFormat::Svg);
  const auto row = [](const PlotPoint& p) {
    return std::vector<double>{p.x, p.rate, p.low, p.high};
  };
  // Two neighbouring points without errors leave a single blank row, and the one at the end of the
  // curve leaves none.
  EXPECT_EQ(Datablock(script, "$c0"), (Rows{row(a), {}, row(b), row(c)}));
  EXPECT_EQ(Datablock(script, "$u0"), (Rows{{1, 1e-4}, {2, 1e-4}, {5, 1e-4}}));
}

// Several curves without errors at one x: each curve's triangle has its own
// size, so all of them are seen.
TEST(GnuplotScript, UpperBoundMarkersOfTheCurvesDiffer) {
  Plot plot;
  for (const char* title : {"M 2", "M 4", "M 8"}) {
    // The measured point gives each curve a $c block as well, so the filter below has to pick out
    // the $u elements.
    plot.curves.push_back({title, {NoErrors(0), Measured(10, 0.1)}});
  }
  std::set<std::string> markers;
  for (const std::string& element : PlotElementsOf(GnuplotScript(plot, PlotFormat::Png))) {
    if (element.rfind("$u", 0) == 0) {
      // Everything from the point type to the end of the element is compared, so a different size
      // counts as a difference too. An element without ` pt ` makes substr throw and fails the
      // test.
      markers.insert(element.substr(element.find(" pt ")));
    }
  }
  EXPECT_EQ(markers.size(), 3u);
}

TEST(GnuplotScript, APartialResultSaysSoAndRingsTheUnfinishedPoints) {
  Plot plot = SmallPlot();
  EXPECT_EQ(GnuplotScript(plot, PlotFormat::Svg).find("partial"), std::string::npos);
  plot.partial = true;
  plot.curves[0].points[2].unfinished = true;
  plot.curves[1].points[0].unfinished = true;
  const std::string script = GnuplotScript(plot, PlotFormat::Svg);
  // The line break is a string of its own joined with dots, because GnuplotQuoted would turn a
  // newline inside a title into a space.
  EXPECT_EQ(SetLine(script, "title"),
            "set title \"partial result: the ringed points were not finished\" . \"\\n\" . "
            "\"rates\" noenhanced");
  EXPECT_EQ(Datablock(script, "$p0"), (Rows{{20.0, 0.1234567890123456789}}));
  // An unfinished point without errors is ringed at its upper bound.
  EXPECT_EQ(Datablock(script, "$p1"), (Rows{{5.0, 3.0 / 7.0}}));
  const std::vector<std::string> elements = PlotElementsOf(script);
  // Both curves have a ringed point, yet the legend explains the ring only once.
  EXPECT_EQ(std::count_if(elements.begin(), elements.end(),
                          [](const std::string& e) {
                            return e.find("title \"not finished (partial result)\"") !=
                                   std::string::npos;
                          }),
            1);
}

// A note is a legend line without a sample, wrapped to leave the plot its
// width, every word kept.
TEST(GnuplotScript, NotesAreWrappedLinesOfTheLegend) {
  Plot plot = SmallPlot();
  const std::string note =
      "Es/N0 is that of a full window (WindowStart 1 to 29); WindowStart 30, 35 are not: its "
      "reference is not at its Es/N0";
  plot.notes.push_back(note);
  std::string joined;
  std::size_t lines = 0;
  for (const std::string& element : PlotElementsOf(GnuplotScript(plot, PlotFormat::Png))) {
    const std::size_t title = element.find(" title ");
    // The white line sample is what tells a note from the other legend entries.
    if (element.rfind("keyentry with lines lc rgb \"#ffffff\"", 0) != 0 ||
        title == std::string::npos) {
      continue;
    }
    // 7 is the length of ` title `; what remains after cutting the trailing ` noenhanced` is the
    // quoted string with its quotes.
    const std::string quoted =
        element.substr(title + 7, element.size() - title - 7 - std::string(" noenhanced").size());
    const auto line = ReadAsGnuplotWould(quoted);
    ASSERT_TRUE(line) << element;
    EXPECT_LE(line->size(), 34u) << *line;
    // Lines are joined with one space, so the result equals the note only if it was broken at
    // spaces and no word was lost, repeated or moved.
    joined += (joined.empty() ? "" : " ") + *line;
    ++lines;
  }
  EXPECT_EQ(joined, note);
  // The note has 115 characters, so lines of at most 34 need at least four.
  EXPECT_GT(lines, 2u);
}

TEST(GnuplotScript, AnIntegerSettingHasTicsAtWholeNumbers) {
  // The two numbers in `tics` are the start and the step. The step grows with the span, 1 for 0 to
  // 2 but 20 for 0 to 99, and stays whole. When all points share x = 3 the span is zero and the
  // tics start one below, at 2.
  const struct {
    double lowest;
    double highest;
    const char* tics;
  } cases[] = {
      {0, 2, "set xtics 0, 1"},
      {0, 35, "set xtics 0, 5"},
      {0, 99, "set xtics 0, 20"},
      {3, 3, "set xtics 2, 1"},
  };
  for (const auto& c : cases) {
    Plot plot;
    plot.integerX = true;
    plot.curves.push_back({"curve", {Measured(c.lowest, 0.1), Measured(c.highest, 0.2)}});
    const std::string script = GnuplotScript(plot, PlotFormat::Svg);
    EXPECT_EQ(SetLine(script, "xtics"), c.tics) << c.highest;
    EXPECT_EQ(SetLine(script, "format x"), "set format x \"%.0f\"");
  }
  EXPECT_EQ(SetLine(GnuplotScript(SmallPlot(), PlotFormat::Svg), "xtics"), std::nullopt);
}

// The second axis spans the same range as the first and shows its own
// labels where the caller puts them; a tic beyond the range is left out.
TEST(GnuplotScript, TheSecondAxisLabelsPositionsOfTheFirst) {
  Plot plot = SmallPlot();
  plot.x2Label = "Es/N0 in dB";
  // Each entry is a position on the first axis and the label to show there. The points of
  // SmallPlot end at x = 20, so 87.9 lies beyond the range.
  plot.x2Tics = {{4.94, "20"}, {15.6, "10"}, {87.9, "-5"}};
  const std::string script = GnuplotScript(plot, PlotFormat::Svg);
  const std::string xrange = *SetLine(script, "xrange");
  // Whatever follows `set xrange` must be repeated word for word, or the labels would not stand
  // over the positions they describe.
  EXPECT_EQ(SetLine(script, "x2range"),
            "set x2range" + xrange.substr(std::string("set xrange").size()));
  EXPECT_EQ(SetLine(script, "x2tics"), "set x2tics (\"20\" 4.94, \"10\" 15.6)");
  EXPECT_EQ(SetLine(script, "x2label"), "set x2label \"Es/N0 in dB\" noenhanced");
  // Without nomirror the first axis would repeat its tics on the top edge, where the second axis
  // has its own.
  EXPECT_EQ(SetLine(script, "xtics"), "set xtics nomirror");
  EXPECT_EQ(SetLine(GnuplotScript(SmallPlot(), PlotFormat::Svg), "x2tics"), std::nullopt);
}

// The legend stands beside the plot, not under it.
TEST(GnuplotScript, TheLegendStandsBesideThePlot) {
  const std::string script = GnuplotScript(SampleErrorRatePlot(), PlotFormat::Png);
  EXPECT_NE(script.find("\nset key outside right top vertical "), std::string::npos) << script;
  EXPECT_EQ(script.find("below"), std::string::npos);
  EXPECT_EQ(script.find("bmargin"), std::string::npos);
}

}  // namespace
}  // namespace veldran
