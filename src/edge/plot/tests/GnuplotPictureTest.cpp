/*
 * Draws sample plots through the gnuplot executable and checks what comes back, at the level of
 * pixels and text rather than script wording. A plot goes through GnuplotScript and RunGnuplot,
 * and the returned image bytes go to DecodePng or ParseSvg, which report trouble in an error
 * string that the tests compare with the empty one. Tests that draw skip themselves when no
 * gnuplot is found on PATH; the PictureRefusal cases work on literal bytes and run regardless. Two
 * tests also look in a scratch folder for a file that must not have appeared.
 */
#include <expat.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plot/GnuplotProcess.h"
#include "plot/GnuplotScript.h"
#include "plot/tests/HostileTitles.h"
#include "plot/tests/SamplePlots.h"
#include "plot/tests/TestEnvironment.h"

namespace veldran {
namespace {

// Real gnuplot drawing real pictures: PNGs decoded with libpng, SVGs parsed
// with expat.

bool GnuplotInstalled() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  // An empty PATH entry means the current folder, hence the "."; an unset PATH gives an empty
  // stream, so the loop never runs and the answer is no.
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/gnuplot";
    if (access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: in a
// helper it would leave only the helper, and the test would carry on.
#define SKIP_WITHOUT_GNUPLOT()                                                            \
  if (!GnuplotInstalled()) {                                                              \
    GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox), so nothing to draw"; \
  }

struct DecodedPng {
  std::string error;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// On failure the error is set and width and height stay 0. Input shorter than the signature, even
// empty, simply compares unequal and is reported the same way.
DecodedPng DecodePng(const std::string& bytes) {
  DecodedPng decoded;
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    decoded.error = "no PNG signature";
    return decoded;
  }
  // libpng's simplified API wants the struct zeroed and its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    decoded.error = image.message;
    return decoded;
  }
  // Reading the header fills in the file's own format, so the wanted one is set afterwards, and
  // before PNG_IMAGE_SIZE, which depends on it. With three bytes a pixel, a 960 by 600 picture
  // takes 1,728,000 bytes.
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
    decoded.error = image.message;
    png_image_free(&image);
    return decoded;
  }
  decoded.width = image.width;
  decoded.height = image.height;
  return decoded;
}

// Counts exact matches only, so pixels blended by antialiasing at a line's edge are left out. The
// colour is 0xRRGGBB: 0x0072b2 matches the bytes 00, 72, b2. Writing the bound as i + 2 < size
// keeps an empty buffer from wrapping around.
std::size_t PixelsOfColour(const DecodedPng& png, std::uint32_t colour) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 2 < png.rgb.size(); i += 3) {
    const std::uint32_t pixel =
        (std::uint32_t{png.rgb[i]} << 16) | (std::uint32_t{png.rgb[i + 1]} << 8) | png.rgb[i + 2];
    count += pixel == colour ? 1 : 0;
  }
  return count;
}

struct SvgDocument {
  std::string error;
  std::string root;
  std::map<std::string, std::string> rootAttributes;
  // The character data of each <text> element, its tspans joined, trimmed.
  std::vector<std::string> texts;

  // The whole trimmed text must match; a title that is merely part of a longer text does not
  // count.
  bool HasText(const std::string& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

// Blanks inside the text stay: " a b " has its first other character at 1 and its last at 3, so 3
// characters, "a b", are kept. Once a first is found a last exists too, so only the first needs
// the npos check.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// Collects the document from expat's callbacks, which are static because expat is a C library; the
// reader itself arrives as the user data pointer. A tspan inside a text element leaves inText and
// text alone, so its characters join those around it.
struct SvgReader {
  SvgDocument document;
  int depth = 0;
  bool inText = false;
  std::string text;

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reader = *static_cast<SvgReader*>(data);
    // Only the element opened at depth 0 is the root; End counts back down, so nested elements
    // never overwrite its name or attributes.
    if (reader.depth++ == 0) {
      reader.document.root = name;
      // Expat passes names and values alternately in one array ended by a null pointer.
      for (int i = 0; attributes[i] != nullptr; i += 2) {
        reader.document.rootAttributes[attributes[i]] = attributes[i + 1];
      }
    }
    if (std::string(name) == "text") {
      reader.inText = true;
      reader.text.clear();
    }
  }
  static void End(void* data, const XML_Char* name) {
    auto& reader = *static_cast<SvgReader*>(data);
    --reader.depth;
    if (std::string(name) == "text") {
      reader.inText = false;
      reader.document.texts.push_back(Trimmed(reader.text));
    }
  }
  // Expat may deliver one stretch of text in several calls, and the characters are not
  // null-terminated, so each piece is appended by its length.
  static void Characters(void* data, const XML_Char* characters, int length) {
    auto& reader = *static_cast<SvgReader*>(data);
    if (reader.inText) {
      reader.text.append(characters, static_cast<std::size_t>(length));
    }
  }
};

SvgDocument ParseSvg(const std::string& bytes) {
  SvgReader reader;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, SvgReader::Start, SvgReader::End);
  XML_SetCharacterDataHandler(parser, SvgReader::Characters);
  // XML_TRUE marks this as the final piece, which makes an element left open at the end an error
  // instead of a wait for more input.
  if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
      XML_STATUS_ERROR) {
    reader.document.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                            std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return reader.document;
}

GnuplotResult Draw(const Plot& plot, PlotFormat format) {
  return RunGnuplot(GnuplotScript(plot, format));
}

// The texts an SVG of the plot is expected to show word for word. Notes and the second x axis are
// not among them.
std::vector<std::string> TitlesIn(const Plot& plot) {
  std::vector<std::string> titles = {plot.title, plot.xLabel, plot.yLabel};
  for (const PlotCurve& curve : plot.curves) {
    titles.push_back(curve.title);
  }
  for (const ReferenceCurve& reference : plot.references) {
    titles.push_back(reference.title);
  }
  return titles;
}

// Whatever else a plotting program prints is not taken for a picture.
TEST(PictureRefusal, TakesWholePicturesOnly) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes of the IEND chunk's length; a plain literal would end at the
  // first of them. The middle is no real chunk, so the first case also shows that only the two
  // ends are examined.
  const std::string png = "\x89PNG\r\n\x1a\n"s + "chunks"s + "\0\0\0\0IEND\xae\x42\x60\x82"s;
  const struct {
    std::string bytes;
    PlotFormat format;
    bool taken;
  } cases[] = {
      {png, PlotFormat::Png, true},
      {png.substr(0, png.size() - 1), PlotFormat::Png, false},  // cut short
      {"garbage\n", PlotFormat::Png, false},
      {"", PlotFormat::Png, false},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n", PlotFormat::Svg, true},
      {"\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n<svg\n width=\"1\">"
       "<g/></svg>\n\n",
       PlotFormat::Svg, true},
      {"<?xml version=\"1.0\"?>\n<svg width=\"1\"><g>", PlotFormat::Svg, false},  // cut short
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", PlotFormat::Svg, true},
      {"<svg/><p>", PlotFormat::Svg, false},
      {"<svgx></svgx>", PlotFormat::Svg, false},
      {"<html><svg></svg></html>", PlotFormat::Svg, false},
      {"warning: no picture\n</svg>", PlotFormat::Svg, false},
      {png, PlotFormat::Svg, false},
      {"", PlotFormat::Svg, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!PictureRefusal(c.bytes, c.format).has_value(), c.taken) << c.bytes;
  }
}

TEST(GnuplotPicture, PngHasTheSizeAndEveryCurvesColour) {
  SKIP_WITHOUT_GNUPLOT();
  const struct {
    const char* what;
    Plot plot;
  } cases[] = {{"error rates", SampleErrorRatePlot()}, {"carriers", SampleCarrierPlot()}};
  for (const auto& c : cases) {
    const GnuplotResult result = Draw(c.plot, PlotFormat::Png);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
    EXPECT_EQ(PictureRefusal(result.image, PlotFormat::Png), std::nullopt) << c.what;
    const DecodedPng png = DecodePng(result.image);
    ASSERT_EQ(png.error, "") << c.what;
    EXPECT_EQ(png.width, 960u) << c.what;
    EXPECT_EQ(png.height, 600u) << c.what;
    // More than half of the pixels must be white background: over 288,000 of 576,000 at this size.
    EXPECT_GT(PixelsOfColour(png, 0xffffff), png.rgb.size() / 3 / 2) << c.what;
    // The floor of 200 pixels asks for a drawn curve, not a few stray dots of its colour.
    for (const std::uint32_t colour : {0x0072b2u, 0xd55e00u, 0x009e73u}) {
      EXPECT_GT(PixelsOfColour(png, colour), 200u) << c.what << std::hex << " colour " << colour;
    }
  }
}

TEST(GnuplotPicture, SvgIsWellFormedAndNamesEverything) {
  SKIP_WITHOUT_GNUPLOT();
  for (const Plot& plot : {SampleErrorRatePlot(), SampleCarrierPlot()}) {
    const GnuplotResult result = Draw(plot, PlotFormat::Svg);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(PictureRefusal(result.image, PlotFormat::Svg), std::nullopt);
    const SvgDocument svg = ParseSvg(result.image);
    ASSERT_EQ(svg.error, "") << plot.title;
    EXPECT_EQ(svg.root, "svg");
    EXPECT_EQ(svg.rootAttributes.at("width"), "960");
    EXPECT_EQ(svg.rootAttributes.at("height"), "600");
    for (const std::string& title : TitlesIn(plot)) {
      EXPECT_TRUE(svg.HasText(title)) << title;
    }
    EXPECT_TRUE(svg.HasText("upper bound (0 errors)")) << plot.title;
    // Tics are labelled as whole numbers, so 3.0 is looked for as "3"; a plot without xTics checks
    // nothing here.
    for (const double harmonic : plot.xTics) {
      EXPECT_TRUE(svg.HasText(std::to_string(static_cast<int>(harmonic)))) << harmonic;
    }
  }
}

TEST(GnuplotPicture, HostileTitlesAreShownAsTheyAreAndRunNothing) {
  SKIP_WITHOUT_GNUPLOT();
  const ScratchFolder folder;
  // The file that each added attempt tries to create. Its absence after all the drawings shows
  // that none of the commands ran.
  const std::string trap = (folder.path() / "ran").string();
  std::vector<HostileTitle> titles(std::begin(HostileTitleCases), std::end(HostileTitleCases));
  // Attempts by bare backticks, by closing a double or a single quote, by a new line starting with
  // the shell escape, and by backticks within double quotes.
  for (const std::string& attempt :
       {"`touch " + trap + "`", "\" . system(\"touch " + trap + "\") . \"",
        "' . system('touch " + trap + "') . '", "\"\n! touch " + trap + "\n",
        "\"`touch " + trap + "`\""}) {
    // Line breaks are expected as blanks, as GnuplotQuoted turns control characters into them.
    std::string shown = attempt;
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    titles.push_back({attempt, shown});
  }
  for (const HostileTitle& c : titles) {
    Plot plot = SampleCarrierPlot();
    // The same text goes to three places, hence the count of exactly 3 below. The expected text is
    // trimmed there because ParseSvg trims what it collects.
    plot.title = plot.xLabel = plot.curves[0].title = c.title;
    const GnuplotResult result = Draw(plot, PlotFormat::Svg);
    ASSERT_TRUE(result.ok) << c.shown << ": " << result.error;
    const SvgDocument svg = ParseSvg(result.image);
    ASSERT_EQ(svg.error, "") << c.shown;
    EXPECT_EQ(std::count(svg.texts.begin(), svg.texts.end(), Trimmed(c.shown)), 3) << c.shown;
  }
  EXPECT_FALSE(std::filesystem::exists(trap));
}

TEST(GnuplotPicture, ThinAndEmptyPlotsAreDrawnToo) {
  SKIP_WITHOUT_GNUPLOT();
  // Rate and lower bound are 0, which a log scale cannot place, so only the upper end, 1e-3, is
  // left to draw.
  Plot onlyUpperBounds;
  onlyUpperBounds.curves.push_back({"no errors", {{1.0, 0.0, 0.0, 1e-3, true}}});
  Plot onePoint;
  onePoint.curves.push_back({"one", {{5.0, 0.25, 0.2, 0.3, false}}});
  Plot emptyCurves;
  emptyCurves.curves.push_back({"nothing measured", {}});
  emptyCurves.references.push_back({"nothing computed", {}});
  Plot manyCurves;
  // The rates run from 0.01 to 0.12, all at x = 1 and inside the shared interval of 0.005 to 0.2.
  for (int i = 0; i < 12; ++i) {
    manyCurves.curves.push_back(
        {"curve " + std::to_string(i), {{1.0, 0.01 * (i + 1), 0.005, 0.2, false}}});
  }
  const struct {
    const char* what;
    Plot plot;
  } cases[] = {{"no plot at all", Plot{}},
               {"upper bounds only", onlyUpperBounds},
               {"one point", onePoint},
               {"curves without points", emptyCurves},
               {"more curves than colours", manyCurves}};
  for (const auto& c : cases) {
    const GnuplotResult png = Draw(c.plot, PlotFormat::Png);
    ASSERT_TRUE(png.ok) << c.what << ": " << png.error;
    EXPECT_EQ(DecodePng(png.image).error, "") << c.what;
    const GnuplotResult svg = Draw(c.plot, PlotFormat::Svg);
    ASSERT_TRUE(svg.ok) << c.what << ": " << svg.error;
    const SvgDocument document = ParseSvg(svg.image);
    EXPECT_EQ(document.error, "") << c.what;
    for (const std::string& title : TitlesIn(c.plot)) {
      // An empty title, as in the default Plot, need not appear as a text element.
      EXPECT_TRUE(title.empty() || document.HasText(title)) << c.what << ": " << title;
    }
  }
}

TEST(GnuplotPicture, AFailingScriptGivesGnuplotsOwnReason) {
  SKIP_WITHOUT_GNUPLOT();
  // Written by hand, since the failure has to come from gnuplot itself. The reason must start with
  // the exit status (rfind at position 0 tests a prefix) and carry gnuplot's message.
  const GnuplotResult result = RunGnuplot("set terminal svg\nplot no_such_function(x)\n");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error.rfind("gnuplot failed with exit status 1: ", 0), 0u) << result.error;
  EXPECT_NE(result.error.find("undefined function: no_such_function"), std::string::npos)
      << result.error;
}

TEST(GnuplotPicture, TheUsersGnuplotSettingsStayOut) {
  SKIP_WITHOUT_GNUPLOT();
  const ScratchFolder home;
  const std::string hijacked = (home.path() / "hijacked.txt").string();
  // Were this start-up file read, the picture would go to hijacked.txt instead of standard output.
  // The unnamed stream closes at the end of the statement, so the file is complete before gnuplot
  // starts.
  std::ofstream(home.path() / ".gnuplot") << "set output \"" << hijacked << "\"\n";
  const VariableSetTo variable("HOME", home.path().string());
  const GnuplotResult result = Draw(SampleCarrierPlot(), PlotFormat::Svg);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ParseSvg(result.image).error, "");
  EXPECT_FALSE(std::filesystem::exists(hijacked));
}

}  // namespace
}  // namespace veldran
