// The PNG the tool writes is the picture of the run, pixel for pixel.
#include <png.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "snapshot/tests/PictureDiff.h"
#include "snapshot/tests/PngDecoding.h"
#include "snapshot/tests/ReferenceRun.h"
#include "snapshot/tests/SnapshotFixture.h"

namespace veldran::snapshot_test {
namespace {

struct PictureCase {
  const char* name;
  Settings settings;
  std::uint64_t seed;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.name;
}

Settings With(Settings s, std::int16_t Settings::*field, std::int16_t value) {
  s.*field = value;
  return s;
}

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
  ASSERT_EQ(png->pixels.size(), expected.size());
  const std::string difference =
      ComparePictures("snapshot-seed-" + std::to_string(c.seed), png->pixels, expected);
  EXPECT_TRUE(difference.empty()) << difference;

  // Green and white on the background, which shows blue through entry 0.
  const std::set<std::uint8_t> used(png->pixels.begin(), png->pixels.end());
  EXPECT_EQ(used, (std::set<std::uint8_t>{0, 2, 15}));
}

INSTANTIATE_TEST_SUITE_P(Runs, SnapshotPictureTest, testing::ValuesIn(PictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapshotTest, PaletteIsTheStandardColoursWithTheBackgroundShownBlue) {
  WriteSettings(SampleSettings());
  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess({"--seed", "9", "--png", "a.png"}));
  const auto png = DecodePng(ReadWholeFile(dir_ / "a.png"));
  ASSERT_TRUE(png.has_value());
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
    EXPECT_EQ(e, expected[i]) << "entry " << i << " is " << int{e.r} << " " << int{e.g} << " "
                              << int{e.b};
  }
}

}  // namespace
}  // namespace veldran::snapshot_test
