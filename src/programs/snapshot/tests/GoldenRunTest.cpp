// Whole runs pinned to the last bit: the values and the picture of a few
// runs are kept as files, and every run must reproduce them exactly. A
// reordered sum, a fused multiply-add or a changed draw order changes the
// last bits of some value, which the value tests' tolerances let through.
//
// After a deliberate change, write the files anew with
//   VELDRAN_UPDATE_GOLDEN=1 ctest -R GoldenRun
// and explain the change in its commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json/SnapshotJson.h"
#include "picture/DrawnRun.h"
#include "png/PngEncoder.h"
#include "run/tests/AsWrittenRun.h"
#include "settings/Settings.h"
#include "snapshot/tests/PictureDiff.h"
#include "snapshot/tests/PngDecoding.h"

namespace veldran {
namespace {

struct GoldenCase {
  const char* name;
  Settings settings;
  std::uint64_t seed;
};

// The sample file, and runs that reach the corners: random initial phases,
// eight states and the strongest noise with the shortest window; one carrier
// with a window start of 0; binary fixed steps over the last full window; one
// carrier over the first short window.
const GoldenCase GoldenCases[] = {
    {"sample", {1, 1, 4, 1, 0, 20, 10}, 4},
    {"random_phases_8psk_noise99_start35", {3, 1, 8, 1, 0, 99, 35}, 2026},
    {"solo21_start0", {0, 0, 4, 0, 21, 0, 0}, 1},
    {"binary_fixed_noise5_start29", {2, 1, 2, 0, 0, 5, 29}, 99},
    {"solo29_fixed_start30", {1, 1, 4, 0, 29, 0, 30}, 7},
};

struct RunFiles {
  std::string json;
  std::string png;
};

RunFiles RunOf(const GoldenCase& c) {
  const DrawnRun drawn = DrawSeededRun(c.settings, c.seed);
  const auto png = EncodePng(drawn.screen);
  return {SnapshotJson(c.seed, c.settings, drawn.recorder.Frames()),
          std::string(png.begin(), png.end())};
}

std::filesystem::path GoldenPath(const GoldenCase& c, const char* extension) {
  return std::filesystem::path(GOLDEN_DIR) / (std::string(c.name) + extension);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The first line on which two texts differ, both sides shown.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected);
  std::istringstream a(actual);
  std::string expectedLine;
  std::string actualLine;
  for (int line = 1;; ++line) {
    const bool moreExpected = static_cast<bool>(std::getline(e, expectedLine));
    const bool moreActual = static_cast<bool>(std::getline(a, actualLine));
    if (!moreExpected && !moreActual) {
      return "no difference";
    }
    if (moreExpected != moreActual || expectedLine != actualLine) {
      return "line " + std::to_string(line) + ": expected [" + expectedLine + "] actual [" +
             actualLine + "]";
    }
  }
}

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, ReproducesItsValuesAndPictureExactly) {
  const GoldenCase& c = GetParam();
  const RunFiles files = RunOf(c);
  if (std::getenv("VELDRAN_UPDATE_GOLDEN") != nullptr) {
    WriteFile(GoldenPath(c, ".json"), files.json);
    WriteFile(GoldenPath(c, ".png"), files.png);
    GTEST_SKIP() << "golden files written";
  }
  const std::string json = ReadFile(GoldenPath(c, ".json"));
  ASSERT_FALSE(json.empty()) << "no golden file " << GoldenPath(c, ".json");
  EXPECT_TRUE(json == files.json) << FirstDifference(json, files.json);

  // Compared as decoded pixels and palette: the compressed bytes may differ
  // between versions of the compression library.
  const auto expectedPicture = snapshot_test::DecodePng(ReadFile(GoldenPath(c, ".png")));
  const auto actualPicture = snapshot_test::DecodePng(files.png);
  ASSERT_TRUE(expectedPicture && actualPicture);
  EXPECT_TRUE(expectedPicture->palette == actualPicture->palette)
      << "the palette differs from " << GoldenPath(c, ".png");
  const std::string difference = snapshot_test::ComparePictures(
      std::string("golden-") + c.name, actualPicture->pixels, expectedPicture->pixels);
  EXPECT_TRUE(difference.empty()) << "the picture differs from " << GoldenPath(c, ".png") << ": "
                                  << difference;
}

// The values kept are those of the formulas as written, too.
TEST_P(GoldenRun, HoldsTheValuesOfTheRunAsWritten) {
  const GoldenCase& c = GetParam();
  const std::string json = ReadFile(GoldenPath(c, ".json"));
  ASSERT_FALSE(json.empty()) << "no golden file " << GoldenPath(c, ".json");
  const std::string asWritten = SnapshotJson(c.seed, c.settings, AsWrittenRun(c.settings, c.seed));
  EXPECT_TRUE(json == asWritten) << FirstDifference(json, asWritten);
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenRun, testing::ValuesIn(GoldenCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace veldran
