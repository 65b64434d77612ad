#pragma once

// Command lines of the run options every program takes (--settings, --set,
// --seed, --noise, --detector), with what each comes to: the options it sets, or the words its
// usage message must name. One table for the parsing itself and for every
// program that takes these options, so none of them can read a command line
// differently.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace veldran::option_cases {

// What an accepted command line sets.
struct ParsedRunOptions {
  std::string settingsPath = "VELDRAN.txt";
  std::vector<std::pair<std::string, std::int16_t>> sets{};  // in the order given
  std::optional<std::uint64_t> seed{};
  // The model's variant by its names, and as the window's title names it.
  std::string noise = "spec";
  std::string detector = "spec";
  std::string variantTitle{};
};

struct RunOptionCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<ParsedRunOptions> accepted;  // nothing: a usage error, exit 2
  std::vector<std::string> named{};          // what the usage message names
};

inline void PrintTo(const RunOptionCase& c, std::ostream* os) {
  *os << c.name;
}

inline std::vector<RunOptionCase> RunOptionCases() {
  return {
      {"NoOptions", {}, ParsedRunOptions{}},
      {"SettingsFile",
       {"--settings", "conf/a.txt"},
       ParsedRunOptions{.settingsPath = "conf/a.txt"}},
      {"SettingsFileJoined",
       {"--settings=conf/a.txt"},
       ParsedRunOptions{.settingsPath = "conf/a.txt"}},
      {"SettingsFileThatLooksLikeAnOption",
       {"--settings", "./--seed"},
       ParsedRunOptions{.settingsPath = "./--seed"}},
      {"OneSet", {"--set", "NoiseLevel=0"}, ParsedRunOptions{.sets = {{"NoiseLevel", 0}}}},
      {"SetsInTheirOrder",
       {"--set", "NoiseLevel=5", "--set", "PskOrder=8", "--set", "NoiseLevel=7"},
       ParsedRunOptions{.sets = {{"NoiseLevel", 5}, {"PskOrder", 8}, {"NoiseLevel", 7}}}},
      {"SeedZero", {"--seed", "0"}, ParsedRunOptions{.seed = 0}},
      {"SeedLargest",
       {"--seed", "18446744073709551615"},
       ParsedRunOptions{.seed = 18446744073709551615u}},
      {"AllTogether",
       {"--seed", "41", "--set", "PhaseMode=3", "--settings", "conf/a.txt"},
       ParsedRunOptions{.settingsPath = "conf/a.txt", .sets = {{"PhaseMode", 3}}, .seed = 41}},
      {"Variant",
       {"--noise", "gaussian", "--detector", "ideal", "--seed", "5"},
       ParsedRunOptions{.seed = 5,
                        .noise = "gaussian",
                        .detector = "ideal",
                        .variantTitle = "noise gaussian, detector ideal"}},
      {"DetectorAlone",
       {"--detector", "exact-sectors"},
       ParsedRunOptions{.detector = "exact-sectors", .variantTitle = "detector exact-sectors"}},
      {"ModelsOwnByName", {"--noise", "spec", "--detector", "spec"}, ParsedRunOptions{}},

      {"UnknownOption", {"--bogus"}, std::nullopt, {"--bogus"}},
      {"StrayArgument", {"--seed", "1", "extra"}, std::nullopt, {"extra"}},
      {"SettingsWithoutFile", {"--settings"}, std::nullopt, {"--settings"}},
      {"SettingsEmpty", {"--settings", ""}, std::nullopt, {"--settings", "needs a file name"}},
      // An option name is not taken as the previous option's value.
      {"SettingsThenAnotherOption",
       {"--settings", "--seed", "1"},
       std::nullopt,
       {"--settings", "not the option --seed", "./--seed"}},
      {"SetWithoutValue", {"--set"}, std::nullopt, {"--set"}},
      {"SetWithoutEquals", {"--set", "NoiseLevel"}, std::nullopt, {"--set", "NoiseLevel"}},
      {"SetUnknownName", {"--set", "Noise=5"}, std::nullopt, {"--set", "'Noise'"}},
      {"SetValueRefused", {"--set", "PskOrder=3"}, std::nullopt, {"--set", "PskOrder", "3"}},
      {"SetValueOfThreeDigits",
       {"--set", "NoiseLevel=100"},
       std::nullopt,
       {"--set", "NoiseLevel=100"}},
      {"SeedWithoutValue", {"--seed"}, std::nullopt, {"--seed"}},
      {"SeedNotANumber", {"--seed", "abc"}, std::nullopt, {"--seed", "abc"}},
      {"SeedNegative", {"--seed", "-1"}, std::nullopt, {"--seed"}},
      {"SeedWithPlus", {"--seed", "+1"}, std::nullopt, {"--seed", "+1"}},
      {"SeedHexadecimal", {"--seed", "0x10"}, std::nullopt, {"--seed", "0x10"}},
      {"SeedBeyondSixtyFourBits",
       {"--seed", "18446744073709551616"},
       std::nullopt,
       {"--seed", "18446744073709551616"}},
      {"SeedTwice", {"--seed", "1", "--seed", "2"}, std::nullopt, {"--seed"}},
      {"NoiseUnknown",
       {"--noise", "white"},
       std::nullopt,
       {"--noise", "must be spec, centred or gaussian: white"}},
      {"DetectorUnknown",
       {"--detector", "exact"},
       std::nullopt,
       {"--detector", "must be spec, exact-sectors or ideal: exact"}},
  };
}

// The accepted and the refused command lines alone.
inline std::vector<RunOptionCase> AcceptedRunOptionCases() {
  std::vector<RunOptionCase> cases;
  for (RunOptionCase& c : RunOptionCases()) {
    if (c.accepted) {
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

inline std::vector<RunOptionCase> RefusedRunOptionCases() {
  std::vector<RunOptionCase> cases;
  for (RunOptionCase& c : RunOptionCases()) {
    if (!c.accepted) {
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

}  // namespace veldran::option_cases
