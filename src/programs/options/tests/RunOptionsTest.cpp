// The run options parsed in the process, on the shared table of command
// lines: what each accepted one sets, and the message and exit code of each
// refused one.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "options/RunOptions.h"
#include "options/tests/RunOptionCases.h"

namespace veldran {
namespace {

using option_cases::RunOptionCase;
using testing::HasSubstr;

// A command line parsed as the programs parse theirs, with what it printed
// on standard error.
struct Parsed {
  // Filled through references held by the app's callbacks.
  RunOptions options;
  std::optional<int> exitCode;
  std::string err;
};

Parsed Parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  // The name is given here, so the usage line does not depend on argv[0].
  CLI::App app{"", "test-program"};
  AddSettingsOptions(app, parsed.options);
  AddSeedOption(app, parsed.options);
  AddModelOptions(app, parsed.options);
  std::vector<std::string> words{"test-program"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers are taken only once words is complete; growing it afterwards could move the
  // strings and leave argv dangling.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  testing::internal::CaptureStderr();
  parsed.exitCode = ParseCommandLine(app, static_cast<int>(argv.size()), argv.data());
  parsed.err = testing::internal::GetCapturedStderr();
  return parsed;
}

class RunOptionsTest : public testing::TestWithParam<RunOptionCase> {};

TEST_P(RunOptionsTest, ComesToItsOptionsOrToAUsageError) {
  const RunOptionCase& c = GetParam();
  const Parsed parsed = Parse(c.arguments);
  if (!c.accepted) {
    EXPECT_EQ(parsed.exitCode, 2);
    for (const std::string& word : c.named) {
      EXPECT_THAT(parsed.err, HasSubstr(word));
    }
    // The line breaks on both sides pin the usage line to a line of its own after the message.
    // --help comes last although CLI::App adds it first, because flags follow the options with
    // values.
    EXPECT_THAT(parsed.err,
                HasSubstr("\nusage: test-program [--settings FILE] [--set NAME=VALUE]... "
                          "[--seed N] [--noise MODEL] [--detector MODEL] [--help]\n"));
    return;
  }
  // An assertion that stops the test, since the options mean nothing after a failed parse; the
  // captured message is shown as the reason.
  ASSERT_EQ(parsed.exitCode, std::nullopt) << parsed.err;
  EXPECT_EQ(parsed.err, "");
  EXPECT_EQ(parsed.options.settingsPath, c.accepted->settingsPath);
  EXPECT_EQ(parsed.options.seed, c.accepted->seed);
  EXPECT_EQ(NameOf(parsed.options.variant.noise), c.accepted->noise);
  EXPECT_EQ(NameOf(parsed.options.variant.detector), c.accepted->detector);
  EXPECT_EQ(VariantText(parsed.options.variant), c.accepted->variantTitle);
  // Reduced to name and value so that the comparison also covers order and repeats: NoiseLevel=5,
  // PskOrder=8, NoiseLevel=7 must stay three entries.
  std::vector<std::pair<std::string, std::int16_t>> sets;
  for (const SettingAssignment& set : parsed.options.sets) {
    sets.emplace_back(std::string(set.rule->name), set.value);
  }
  EXPECT_EQ(sets, c.accepted->sets);
}

// The case names become part of the test names, so GoogleTest needs them unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(CommandLines, RunOptionsTest,
                         testing::ValuesIn(option_cases::RunOptionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsageLine, ShowsTheOptionsWithValuesFirstThenTheFlags) {
  RunOptions options;
  CLI::App app{"", "tool"};
  app.set_version_flag("--version", "tool 1");
  AddSettingsOptions(app, options);
  AddSeedOption(app, options);
  bool quiet = false;
  // Added before --out yet expected after it, which shows that the grouping wins over the order of
  // adding. Within the flags that order holds: --help, --version, --quiet.
  app.add_flag("--quiet", quiet, "Say less");
  app.add_option("--out", "Output file")->type_name("FILE");
  EXPECT_EQ(UsageLine(app),
            "usage: tool [--settings FILE] [--set NAME=VALUE]... [--seed N] [--out FILE] [--help] "
            "[--version] [--quiet]");
}

TEST(ParseCommandLine, EndsAtOnceWithZeroForHelpAndVersion) {
  for (const char* flag : {"--help", "--version"}) {
    RunOptions options;
    CLI::App app{"", "tool"};
    app.set_version_flag("--version", "tool 1");
    AddSettingsOptions(app, options);
    // Parsing takes char**, so the words need writable storage that outlives the call.
    std::string word0 = "tool";
    std::string word1 = flag;
    char* argv[] = {word0.data(), word1.data()};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseCommandLine(app, 2, argv), 0) << flag;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("tool")) << flag;
  }
}

}  // namespace
}  // namespace veldran
