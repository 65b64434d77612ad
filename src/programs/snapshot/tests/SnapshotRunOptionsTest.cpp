// The tool on the command lines of the run options' shared table: each
// accepted one runs on the settings it names, with its changes and its seed;
// each refused one is a usage error before anything is read or written.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "options/tests/RunOptionCases.h"
#include "settings/SettingRules.h"
#include "snapshot/tests/SnapshotFixture.h"

namespace veldran::snapshot_test {
namespace {

using option_cases::RunOptionCase;
using testing::HasSubstr;

// The parameters must be cases with c.accepted set, because the test body dereferences it without
// a check.
class SnapshotRunOptionsTest : public SnapshotTest,
                               public testing::WithParamInterface<RunOptionCase> {};

TEST_P(SnapshotRunOptionsTest, RunsTheSettingsAndSeedItWasGiven) {
  const RunOptionCase& c = GetParam();
  std::filesystem::create_directories((dir_ / c.accepted->settingsPath).parent_path());
  WriteSettings(SampleSettings(), c.accepted->settingsPath);
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--json", "a.json"});

  const Outcome outcome = Run(arguments);

  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const nlohmann::json values = ReadJson("a.json");
  if (c.accepted->seed) {
    EXPECT_EQ(outcome.out, "seed " + std::to_string(*c.accepted->seed) + "\n");
    EXPECT_EQ(values.at("seed"), std::to_string(*c.accepted->seed));
  }
  Settings expected = SampleSettings();
  for (const auto& [name, value] : c.accepted->sets) {
    expected.*(FindSettingRule(name)->field) = value;
  }
  for (const SettingRule& rule : SettingRules) {
    EXPECT_EQ(values.at("settings").at(std::string(rule.name)).get<int>(), expected.*rule.field)
        << rule.name;
  }
  // A variant is named; the modem's own model by no field.
  if (c.accepted->variantTitle.empty()) {
    EXPECT_FALSE(values.contains("model"));
  } else {
    EXPECT_EQ(values.at("model"),
              nlohmann::json({{"noise", c.accepted->noise}, {"detector", c.accepted->detector}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Accepted, SnapshotRunOptionsTest,
                         testing::ValuesIn(option_cases::AcceptedRunOptionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own, because each TEST_P runs on all parameters of its suite: sharing one would
// send the accepted cases through the refusal test.
class SnapshotRefusedRunOptionsTest : public SnapshotTest,
                                      public testing::WithParamInterface<RunOptionCase> {};

TEST_P(SnapshotRefusedRunOptionsTest, IsAUsageErrorThatNamesTheCulprit) {
  const RunOptionCase& c = GetParam();
  WriteSettings(SampleSettings());  // so a wrongly taken command line would run and exit 0
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--json", "a.json"});

  const Outcome outcome = Run(arguments);

  EXPECT_EQ(outcome.exitCode, 2) << outcome.out;
  for (const std::string& word : c.named) {
    EXPECT_THAT(outcome.err, HasSubstr(word));
  }
  EXPECT_THAT(outcome.err, HasSubstr("\nusage: veldran-snapshot [--settings FILE]"));
  EXPECT_EQ(outcome.out, "");
  // The settings file written above is the sole entry, so the refused run left no a.json behind.
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"VELDRAN.txt"});
}

INSTANTIATE_TEST_SUITE_P(Refused, SnapshotRefusedRunOptionsTest,
                         testing::ValuesIn(option_cases::RefusedRunOptionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran::snapshot_test
