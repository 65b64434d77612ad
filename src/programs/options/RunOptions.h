#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/SettingRules.h"
#include "settings/Settings.h"

namespace veldran {

// The options every program of the simulator takes to choose its run: the
// settings file, single settings changed on the command line, and the seed.
struct RunOptions {
  std::string settingsPath = "VELDRAN.txt";
  std::vector<SettingAssignment> sets;
  std::optional<std::uint64_t> seed;
};

// --settings FILE and --set NAME=VALUE (repeatable, applied in order after
// the file is read).
void AddSettingsOptions(CLI::App& app, RunOptions& options);
// --seed N, a decimal unsigned 64-bit number.
void AddSeedOption(CLI::App& app, RunOptions& options);

// A seed exactly as it is printed: decimal digits only, no sign, no base
// prefix, within 64 bits, so the seed a run shows always repeats that run.
// Throws CLI::ValidationError naming the option otherwise.
std::uint64_t ParseSeed(const std::string& option, const std::string& text);

// One line that shows every option: "usage: NAME [--opt VALUE]... [--flag]",
// the options that take a value first, in the order they were added.
std::string UsageLine(const CLI::App& app);

// Parses the command line. Returns the exit code when the program is to end
// at once: 0 after --help or --version, 2 after a usage error (the message
// and the usage line are on standard error).
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// The settings of the run: the file read and checked, then each --set
// applied. Or the console lines of the refusal, naming the file as given.
std::variant<Settings, std::vector<std::string>> LoadRunSettings(const RunOptions& options);

}  // namespace veldran
