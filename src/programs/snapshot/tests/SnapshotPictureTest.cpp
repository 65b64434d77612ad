// The PNG the tool writes is the picture of the run, pixel for pixel.
#include <png.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "picture/DrawnRun.h"
#include "snapshot/tests/PictureDiff.h"
#include "snapshot/tests/PngDecoding.h"
#include "snapshot/tests/ReferenceRun.h"
#include "snapshot/tests/SnapshotFixture.h"

namespace veldran::snapshot_test {
namespace {

// One run, used twice: its settings and seed go to the tool through a file and the command line,
// and straight to RunInProcess for the expected pixels.
struct PictureCase {
  const char* name;
  Settings settings;
  std::uint64_t seed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PictureCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes the settings by value and returns the changed copy, so calls nest: the innermost change is
// made first and each outer one adds its own.
Settings With(Settings s, std::int16_t Settings::*field, std::int16_t value) {
  s.*field = value;
  return s;
}

// The last seed is 2^64 - 1, the largest the type holds, so a seed narrowed or read as signed on
// its way through the command line would give another picture.
const PictureCase PictureCases[] = {
    {"Sample", SampleSettings(), 1},
    {"QuietAllCarriers", QuietSettings(), 2},
    {"SoloCarrierUnderHeavyNoise",
     With(With(SampleSettings(), &Settings::SoloHarmonic, 21), &Settings::NoiseLevel, 99), 3},
    {"RandomPhasesEightStatesShortWindow",
     With(With(With(SampleSettings(), &Settings::PhaseMode, 3), &Settings::PskOrder, 8),
          &Settings::WindowStart, 35),
     0xFFFFFFFFFFFFFFFFu},
};

class SnapshotPictureTest : public SnapshotTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(SnapshotPictureTest, PngDecodesToTheFramebufferOfTheSameRun) {
  const PictureCase& c = GetParam();
  WriteSettings(c.settings);
  // A fatal failure inside the helper only returns from the helper; the macro ends this test too,
  // before it reads a picture that may not be there.
  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", std::to_string(c.seed), "--png", "a.png"}));

  const auto png = DecodePng(ReadWholeFile(dir_ / "a.png"));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 640u);
  EXPECT_EQ(png->height, 480u);
  EXPECT_EQ(png->bitDepth, 8);
  EXPECT_EQ(png->colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png->interlace, PNG_INTERLACE_NONE);
  EXPECT_FALSE(png->hasTransparency);

  const ReferenceRun reference = RunInProcess(c.settings, c.seed);
  const std::vector<std::uint8_t>& expected = reference.screen.Pixels();
  // Fatal, so that the comparison below gets two buffers of the same length.
  ASSERT_EQ(png->pixels.size(), expected.size());
  const std::string difference =
      ComparePictures("snapshot-seed-" + std::to_string(c.seed), png->pixels, expected);
  EXPECT_TRUE(difference.empty()) << difference;

  // Green and white on the background, which shows blue through entry 0.
  const std::set<std::uint8_t> used(png->pixels.begin(), png->pixels.end());
  // The pixels are palette indices. Equality with the reference would also hold for two blank
  // pictures; this demands that background, green (2) and white (15) all occur, and nothing else.
  EXPECT_EQ(used, (std::set<std::uint8_t>{0, 2, 15}));
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, SnapshotPictureTest, testing::ValuesIn(PictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapshotTest, PaletteIsTheStandardColoursWithTheBackgroundShownBlue) {
  WriteSettings(SampleSettings());
  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess({"--seed", "9", "--png", "a.png"}));
  const auto png = DecodePng(ReadWholeFile(dir_ / "a.png"));
  ASSERT_TRUE(png.has_value());
  // Entries 0 and 1 are the same blue, so a pixel's index, not its colour, tells background from
  // blue. Entry 6 is brown, with half the green a dark yellow would have.
  const std::vector<PaletteEntry> expected = {
      {0x00, 0x00, 0xAA},  // the background, blue once the screen frame is drawn
      {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA}, {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  ASSERT_EQ(png->palette.size(), 16u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PaletteEntry& e = png->palette[i];
    // The braces turn the byte components into int; streamed as they are, they would print as
    // characters.
    EXPECT_EQ(e, expected[i]) << "entry " << i << " is " << int{e.r} << " " << int{e.g} << " "
                              << int{e.b};
  }
}

// The tEXt chunks of a PNG, keyword and text, read from its chunks.
std::vector<std::pair<std::string, std::string>> TextChunks(const std::string& png) {
  std::vector<std::pair<std::string, std::string>> texts;
  // Chunks follow the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and 4 of
  // checksum, so fewer than 12 bytes left cannot hold another.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // Big-endian: bytes 00 00 01 2C give 1 << 8 | 44 = 300. The cast keeps a byte from 0x80 up
      // from being sign-extended over the higher bits.
      length = length << 8 | static_cast<unsigned char>(png[at + i]);
    }
    if (png.compare(at + 4, 4, "tEXt") == 0) {
      const std::string data = png.substr(at + 8, length);
      // A zero byte parts keyword from text: for "Model" it is at 5 and the text starts at 6.
      const std::size_t end = data.find('\0');
      texts.emplace_back(data.substr(0, end), data.substr(end + 1));
    }
    at += 12 + length;
  }
  return texts;
}

// A variant's picture names it in a text chunk, and its pixels are those of
// the variant's run; the modem's own picture carries no text.
TEST_F(SnapshotTest, AVariantsPictureNamesItInATextChunk) {
  WriteSettings(SampleSettings());
  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess(
      {"--seed", "9", "--noise", "gaussian", "--detector", "ideal", "--png", "v.png"}));
  const std::string bytes = ReadWholeFile(dir_ / "v.png");
  // The whole list is compared, so a second text chunk would fail as well.
  EXPECT_EQ(TextChunks(bytes), (std::vector<std::pair<std::string, std::string>>{
                                   {"Model", "noise gaussian, detector ideal"}}));
  const auto png = DecodePng(bytes);
  ASSERT_TRUE(png.has_value());
  const DrawnRun drawn =
      DrawSeededRun(SampleSettings(), {NoiseModel::Gaussian, DetectorModel::Ideal}, 9);
  EXPECT_EQ(png->pixels, drawn.screen.Pixels());

  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess({"--seed", "9", "--png", "s.png"}));
  EXPECT_TRUE(TextChunks(ReadWholeFile(dir_ / "s.png")).empty());
  // Settings and seed are the same in both runs, so only the variant can make the pixels differ.
  EXPECT_NE(DecodePng(ReadWholeFile(dir_ / "s.png"))->pixels, png->pixels);
}

}  // namespace
}  // namespace veldran::snapshot_test
