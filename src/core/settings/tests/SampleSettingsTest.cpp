/*
 * Checks that sample settings and their file text agree, and that settings written as text come
 * back unchanged through ReadSettingsText. The cases sit at or near the ends of the accepted
 * ranges.
 */
#include <gtest/gtest.h>

#include "settings/SampleSettings.h"
#include "settings/SettingsReader.h"

namespace veldran {
namespace {

TEST(SampleSettings, AreTheValuesOfTheSampleFile) {
  const Settings expected{.PhaseMode = 1,
                          .Modulate = 1,
                          .PskOrder = 4,
                          .RandomSymbols = 1,
                          .SoloHarmonic = 0,
                          .NoiseLevel = 20,
                          .WindowStart = 10};
  EXPECT_EQ(SampleSettings(), expected);
}

TEST(SettingsFileText, ReadsBackToTheSameValuesAndKeepsTheFreeText) {
  const Settings cases[] = {
      SampleSettings(),
      {.PhaseMode = 3,
       .Modulate = 0,
       .PskOrder = 8,
       .RandomSymbols = 0,
       .SoloHarmonic = 29,
       .NoiseLevel = 99,
       .WindowStart = 35},
      {.PhaseMode = 0,
       .Modulate = 1,
       .PskOrder = 2,
       .RandomSymbols = 1,
       .SoloHarmonic = 7,
       .NoiseLevel = 0,
       .WindowStart = 0},
  };
  for (const Settings& settings : cases) {
    const std::string text = SettingsFileText(settings);
    const SettingsVerdict verdict = ReadSettingsText(text);
    // The assertion must come first: a refused verdict holds no settings to dereference below.
    ASSERT_TRUE(verdict.Accepted()) << "refused at line " << verdict.failedLine;
    EXPECT_EQ(*verdict.settings, settings);
    // One-digit and two-digit values must give texts of equal length, so SoloHarmonic 7 takes as
    // much room as 29.
    EXPECT_EQ(text.size(), SampleSettingsText.size());
  }
  EXPECT_EQ(SettingsFileText(SampleSettings()), SampleSettingsText);
}

}  // namespace
}  // namespace veldran
