/*
 * Registers the command-line options that choose a run and turns what was given into checked
 * settings. Callers add the options to a CLI::App, then call ParseCommandLine, then load the
 * settings: the callbacks fill the caller's RunOptions and path strings only while the app parses,
 * so those objects must live until then. A bad value is thrown as CLI::ValidationError inside a
 * callback and ends as an exit code in ParseCommandLine. A settings file that cannot be read or is
 * refused comes back as console lines in a variant instead.
 */
#include "options/RunOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "files/SettingsFile.h"
#include "settings/SettingsMessages.h"
#include "study/SweepText.h"
#include "system/Descriptor.h"

namespace veldran {

namespace {

// Why a file option's value is not a file name, or nothing.
std::string FileNameRefusal(const std::string& text) {
  if (text.empty()) {
    return "needs a file name, not an empty text";
  }
  // The length test lets a single "-" through to mean a standard stream. "--seed" is longer and
  // starts with '-', so it is refused and the message offers "./--seed".
  if (text.size() > 1 && text.front() == '-') {
    return "needs a file name, not the option " + text + " (a file of that name is ./" + text + ")";
  }
  return {};
}

}  // namespace

CLI::Option* AddFileOption(CLI::App& app, const std::string& name, std::string& path,
                           const std::string& description) {
  // The callback runs during parsing, after this function has returned, so it holds its own copy
  // of name; path stays a reference because the result goes there, and it is assigned only once
  // the check has passed.
  return app
      .add_option_function<std::string>(
          name,
          [&path, name](const std::string& text) {
            if (const std::string refusal = FileNameRefusal(text); !refusal.empty()) {
              throw CLI::ValidationError(name, refusal);
            }
            path = text;
          },
          description)
      ->type_name("FILE");
}

bool RunOptions::SettingsFromCommandLine() const {
  // A file named explicitly is read even when the --set options cover everything, so a bad one is
  // still refused.
  if (settingsNamed) {
    return false;
  }
  for (const SettingRule& rule : SettingRules) {
    // Matched by the address of the rule, so an assignment counts only when it points at the entry
    // of SettingRules itself. Counting the assignments would not do: seven of them with NoiseLevel
    // twice leave another setting without a value.
    const auto given = [&rule](const SettingAssignment& set) { return set.rule == &rule; };
    if (std::none_of(sets.begin(), sets.end(), given)) {
      return false;
    }
  }
  return true;
}

void AddSettingsOptions(CLI::App& app, RunOptions& options) {
  // settingsPath already holds a default, so its value cannot tell whether the user typed it;
  // each() records that in settingsNamed.
  AddFileOption(app, "--settings", options.settingsPath,
                "Settings file (not read when every setting is given by --set)")
      ->default_str(options.settingsPath)
      ->each([&options](const std::string&) { options.settingsNamed = true; });
  // expected(1) gives each --set one value and TakeAll gathers the repeats, so the callback gets
  // all texts in one vector, in the order typed.
  app.add_option_function<std::vector<std::string>>(
         "--set",
         [&options](const std::vector<std::string>& texts) {
           for (const std::string& text : texts) {
             auto parsed = ParseSettingAssignment(text);
             if (auto* message = std::get_if<std::string>(&parsed)) {
               throw CLI::ValidationError("--set", *message);
             }
             options.sets.push_back(std::get<SettingAssignment>(parsed));
           }
         },
         "Change one setting after the file is read (all seven given: no file is read), "
         "NAME=VALUE; NAME is one of " +
             SettingNameList())
      ->type_name("NAME=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void AddSeedOption(CLI::App& app, RunOptions& options) {
  app.add_option_function<std::string>(
         "--seed",
         [&options](const std::string& text) { options.seed = ParseSeed("--seed", text); },
         "Seed of the random generator, an unsigned 64-bit decimal number")
      ->type_name("N");
}

std::uint64_t ParseSeed(const std::string& option, const std::string& text) {
  auto parsed = ParseCount(option, text, 0, std::numeric_limits<std::uint64_t>::max());
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    throw CLI::ValidationError(option, *problem);
  }
  return std::get<std::uint64_t>(parsed);
}

std::string UsageLine(const CLI::App& app) {
  // Collected apart so that one pass over the options can still print them by group. Each entry
  // brings its own leading space, so an empty group leaves no gap.
  std::string positionals;
  std::string withValues;
  std::string flags;
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name();
    // A positional argument is shown as what it takes: "PART.json...".
    if (!option->nonpositional()) {
      const std::string taken =
          option->get_type_name() + (option->get_items_expected_max() > 1 ? "..." : "");
      positionals += option->get_required() ? " " + taken : " [" + taken + "]";
      continue;
    }
    // No expected items means a flag, which is shown without a type name.
    if (option->get_items_expected_max() == 0) {
      flags += " [" + name + "]";
      continue;
    }
    withValues += " [" + name + " " + option->get_type_name() + "]";
    if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll) {
      withValues += "...";
    }
  }
  return "usage: " + app.get_name() + positionals + withValues + flags;
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    return std::string(e.what()) + "\n" + UsageLine(*failed) + "\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests derive from CLI::ParseError, so they must be caught before it, or
    // --help would end with 2.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints; CLI11's own code, which varies with the kind of error, is
    // dropped for the single 2.
    app.exit(e);
    return 2;
  }
  return std::nullopt;
}

namespace {

// The console lines of a settings file not read, or of one refused.
std::vector<std::string> RefusalLines(const std::string& path, const SettingsReading& reading) {
  if (!reading.verdict) {
    // Nothing there is what "not found" says; any other failure is named.
    return FileNotFoundLines(path, reading.error == ENOENT ? "" : ErrorReason(reading.error));
  }
  return BadValueLineLines(path, reading.verdict->failedLine,
                           reading.verdict->streamTooLong ? StreamTooLongReason() : "");
}

}  // namespace

std::variant<std::optional<Settings>, std::vector<std::string>> LoadSettingsFile(
    const RunOptions& options) {
  if (options.SettingsFromCommandLine()) {
    return std::optional<Settings>();
  }
  const SettingsReading reading = options.settingsPath == StandardInputPath
                                      ? ReadSettingsFromStandardInput()
                                      : ReadSettingsAt(options.settingsPath);
  if (!reading.verdict || !reading.verdict->Accepted()) {
    return RefusalLines(options.settingsPath, reading);
  }
  return reading.verdict->settings;
}

std::variant<Settings, std::vector<std::string>> LoadRunSettings(const RunOptions& options) {
  auto file = LoadSettingsFile(options);
  if (auto* refusal = std::get_if<std::vector<std::string>>(&file)) {
    return std::move(*refusal);
  }
  // Without a file the start is a default Settings, which is harmless to the result because
  // SettingsFromCommandLine has found a --set for each rule.
  Settings settings = std::get<std::optional<Settings>>(file).value_or(Settings{});
  for (const SettingAssignment& set : options.sets) {
    set.ApplyTo(settings);
  }
  return settings;
}

}  // namespace veldran
