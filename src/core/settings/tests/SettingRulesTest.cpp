/*
 * Tests command-line assignments in two ways. A table of cases checks single texts for the field
 * they set or the message they earn, and an exhaustive loop checks that ParseSettingAssignment and
 * ReadSettingsText agree on each setting for the values 0 to 99.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "settings/SettingRules.h"
#include "settings/SettingsReader.h"

namespace veldran {
namespace {

struct AssignmentCase {
  const char* text;
  std::int16_t Settings::*field;  // null: refused
  std::int16_t value;
  const char* messagePart;  // for a refusal
};

// GoogleTest finds this by argument-dependent lookup and shows the text of a failing case instead
// of its raw bytes.
void PrintTo(const AssignmentCase& c, std::ostream* os) {
  *os << c.text;
}

class SettingAssignmentTest : public testing::TestWithParam<AssignmentCase> {};

TEST_P(SettingAssignmentTest, IsAcceptedOrRefusedWithItsReason) {
  const AssignmentCase& c = GetParam();
  const auto parsed = ParseSettingAssignment(c.text);
  if (c.field == nullptr) {
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    // Only a part of the message is compared, so a case can pin down the reason without repeating
    // the whole wording.
    EXPECT_NE(std::get<std::string>(parsed).find(c.messagePart), std::string::npos)
        << std::get<std::string>(parsed);
    return;
  }
  ASSERT_TRUE(std::holds_alternative<SettingAssignment>(parsed)) << std::get<std::string>(parsed);
  Settings settings;
  std::get<SettingAssignment>(parsed).ApplyTo(settings);
  Settings expected;
  expected.*(c.field) = c.value;
  // Comparing whole objects also catches a nonzero value that landed in the wrong field, as the
  // other fields must still be 0.
  EXPECT_EQ(settings, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingAssignmentTest,
    testing::Values(AssignmentCase{"PhaseMode=3", &Settings::PhaseMode, 3, ""},
                    AssignmentCase{"Modulate=1", &Settings::Modulate, 1, ""},
                    AssignmentCase{"PskOrder=08", &Settings::PskOrder, 8, ""},
                    AssignmentCase{"RandomSymbols=0", &Settings::RandomSymbols, 0, ""},
                    AssignmentCase{"SoloHarmonic=29", &Settings::SoloHarmonic, 29, ""},
                    AssignmentCase{"NoiseLevel=99", &Settings::NoiseLevel, 99, ""},
                    AssignmentCase{"WindowStart=0", &Settings::WindowStart, 0, ""},
                    AssignmentCase{"PskOrder=3", nullptr, 0,
                                   "PskOrder cannot be 3: it takes 2, 4 or 8"},
                    AssignmentCase{"WindowStart=36", nullptr, 0, "WindowStart cannot be 36"},
                    AssignmentCase{"SoloHarmonic=8", nullptr, 0, "odd number from 7 to 29"},
                    AssignmentCase{"PhaseMode=4", nullptr, 0, "PhaseMode cannot be 4"},
                    AssignmentCase{"NoiseLevel=100", nullptr, 0, "one or two digits"},
                    AssignmentCase{"NoiseLevel=-1", nullptr, 0, "one or two digits"},
                    AssignmentCase{"NoiseLevel= 5", nullptr, 0, "one or two digits"},
                    AssignmentCase{"NoiseLevel=", nullptr, 0, "one or two digits"},
                    AssignmentCase{"noiselevel=5", nullptr, 0, "no setting is called 'noiselevel'"},
                    AssignmentCase{"Noise=5", nullptr, 0, "PhaseMode, Modulate, PskOrder"},
                    AssignmentCase{"NoiseLevel", nullptr, 0, "is not NAME=VALUE"}));

// The command line and the settings file take a value through the same test.
TEST(SettingRulesTest, AgreeWithTheSettingsFileOnEveryValue) {
  for (const SettingRule& rule : SettingRules) {
    // Beyond 99 the two readers differ on purpose: the file takes "100" as 10, while the command
    // line refuses it.
    for (int value = 0; value <= 99; ++value) {
      std::string text;
      for (int line = 1; line <= 61; ++line) {
        const SettingRule* here = nullptr;
        for (const SettingRule& r : SettingRules) {
          // Keeps the rule whose line this is, or null on a free-text line, which is then left
          // empty.
          here = r.line == line ? &r : here;
        }
        if (here == &rule) {
          text += std::to_string(value);
        } else if (here != nullptr) {
          text += here->name == "PskOrder" ? "2" : "0";
        }
        text += "\n";
      }
      const bool fileAccepts = ReadSettingsText(text).Accepted();
      const bool lineAccepts = std::holds_alternative<SettingAssignment>(
          ParseSettingAssignment(std::string(rule.name) + "=" + std::to_string(value)));
      EXPECT_EQ(fileAccepts, lineAccepts) << rule.name << "=" << value;
    }
  }
}

}  // namespace
}  // namespace veldran
