// The plots of veldran-stats as files: a PNG that decodes, an SVG that
// parses and says what it shows, and what happens without gnuplot.
#include <expat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include "StatsProcess.h"

namespace veldran::stats_test {
namespace {

using ::testing::HasSubstr;

// The picture's size, or 0 x 0 when it does not decode.
std::pair<png_uint_32, png_uint_32> DecodedSize(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    return {0, 0};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  const bool decoded = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  const std::pair<png_uint_32, png_uint_32> size{image.width, image.height};
  png_image_free(&image);
  return decoded ? size : std::pair<png_uint_32, png_uint_32>{0, 0};
}

// All the text of an SVG document, or nothing when it does not parse.
std::optional<std::string> SvgText(const std::string& bytes) {
  std::string text;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &text);
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* characters, int length) {
    static_cast<std::string*>(data)->append(characters, static_cast<std::size_t>(length));
  });
  const bool parsed =
      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return parsed ? std::optional<std::string>(text) : std::nullopt;
}

const std::vector<std::string> PlottedStudy = {
    "--sweep", "NoiseLevel=0:40:10", "--sweep", "PskOrder=2,8", "--runs", "2048"};

TEST(StatsPlots, AreAPngThatDecodesAndAnSvgThatParses) {
  StatsDirectory dir;
  std::vector<std::string> arguments = PlottedStudy;
  for (const char* more :
       {"--plot", "rate.png", "--reference", "--plot-carriers", "carriers.svg"}) {
    arguments.emplace_back(more);
  }
  ASSERT_EQ(RunStats(arguments, dir.Path()).exitCode, 0);
  const auto [width, height] = DecodedSize(ReadWholeFile(dir / "rate.png"));
  EXPECT_GT(width, 400u);
  EXPECT_GT(height, 300u);

  const auto text = SvgText(ReadWholeFile(dir / "carriers.svg"));
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("harmonic of the carrier"));
  // One curve a point, named by its swept settings, and no errors at all
  // without noise.
  EXPECT_THAT(*text, HasSubstr("NoiseLevel 0, PskOrder 2"));
  EXPECT_THAT(*text, HasSubstr("NoiseLevel 40, PskOrder 8"));
  EXPECT_THAT(*text, HasSubstr("upper bound (0 errors)"));
}

TEST(StatsPlots, TheRatePlotHasACurveAndAReferencePerOrder) {
  StatsDirectory dir;
  std::vector<std::string> arguments = PlottedStudy;
  for (const char* more : {"--plot", "rate.svg", "--reference"}) {
    arguments.emplace_back(more);
  }
  ASSERT_EQ(RunStats(arguments, dir.Path()).exitCode, 0);
  const auto text = SvgText(ReadWholeFile(dir / "rate.svg"));
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("NoiseLevel"));
  EXPECT_THAT(*text, HasSubstr("PskOrder 2"));
  EXPECT_THAT(*text, HasSubstr("PskOrder 8"));
  EXPECT_THAT(*text, HasSubstr("2-DPSK in Gaussian noise at the same Es/N0 (reference)"));
  EXPECT_THAT(*text, HasSubstr("8-DPSK in Gaussian noise at the same Es/N0 (reference)"));
}

TEST(StatsPlots, WithoutGnuplotThePlotIsExitOneAndTheOtherFilesAreWritten) {
  StatsDirectory dir;
  std::vector<std::string> arguments = PlottedStudy;
  for (const char* more : {"--plot", "rate.svg", "--json", "stats.json", "--csv", "stats.csv"}) {
    arguments.emplace_back(more);
  }
  const Outcome outcome = RunStats(arguments, dir.Path(), {"PATH=" + dir.Path().string()});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_THAT(outcome.err, HasSubstr("cannot draw rate.svg"));
  EXPECT_THAT(outcome.err, HasSubstr("gnuplot"));
  EXPECT_THAT(dir.Files(), ::testing::ElementsAre("VELDRAN.txt", "stats.csv", "stats.json"));
}

}  // namespace
}  // namespace veldran::stats_test
