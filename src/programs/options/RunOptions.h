#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "run/ModelVariant.h"
#include "settings/SettingRules.h"
#include "settings/Settings.h"
#include "settings/SettingsMessages.h"

namespace veldran {

// The options every program of the simulator takes to choose its run: the
// settings file, single settings changed on the command line, the seed and
// the model's variant.
struct RunOptions {
  std::string settingsPath = std::string(SettingsFileName);
  bool settingsNamed = false;  // --settings was given
  std::vector<SettingAssignment> sets;
  std::optional<std::uint64_t> seed;
  ModelVariant variant;

  // Every one of the seven settings is given by --set and no --settings is
  // named: the run's settings come from the command line alone and no file
  // is read.
  bool SettingsFromCommandLine() const;
};

// --settings FILE and --set NAME=VALUE (repeatable, applied in order after
// the file is read).
void AddSettingsOptions(CLI::App& app, RunOptions& options);

// An option that names a file. Its value must not be empty, and must not
// look like an option (--png --json would otherwise write a file called
// --json): such a file is named ./--json. "-" is taken as it is.
CLI::Option* AddFileOption(CLI::App& app, const std::string& name, std::string& path,
                           const std::string& description);
// --seed N, a decimal unsigned 64-bit number.
void AddSeedOption(CLI::App& app, RunOptions& options);

// --noise spec|centred|gaussian and --detector spec|exact-sectors|ideal,
// each checked by the model's own reader: the model's variant, outside the
// settings file.
void AddModelOptions(CLI::App& app, RunOptions& options);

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

// The settings file "-" is standard input.
inline constexpr std::string_view StandardInputPath = "-";

// The settings file read and checked, before any --set: nothing when the
// settings come from the command line alone and no file is read. Or the
// console lines of the refusal, naming the file as given, with the reason
// after the words where they do not say it all: why a file that is there
// was not read, or that a stream passed its bound.
std::variant<std::optional<Settings>, std::vector<std::string>> LoadSettingsFile(
    const RunOptions& options);

// The settings of the run: the file's (LoadSettingsFile), then each --set
// applied; or the console lines of the file's refusal.
std::variant<Settings, std::vector<std::string>> LoadRunSettings(const RunOptions& options);

}  // namespace veldran
