#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/SampleSettings.h"
#include "settings/Settings.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

namespace veldran::snapshot_test {

// How the tool is started: as any child of a test (its working directory,
// its standard input, a reader gone from its standard output, a file size
// limit), with our environment and a time limit.
struct Launch : veldran::Launch {
  std::chrono::milliseconds timeout{15000};
};

// What the tool did.
using Outcome = Ending;

// Runs veldran-snapshot with these arguments and collects everything it
// printed. A tool still running at the timeout is killed.
Outcome RunSnapshot(const std::vector<std::string>& arguments, const Launch& launch);

// A fresh directory for one test, removed with everything in it at the end.
using ScratchDirectory = TempFolder;

// A settings file as the user writes it: free text everywhere but on the
// seven value lines. Index 0 is line 1.
std::vector<std::string> SettingsLines(const Settings& settings);
std::string JoinLines(const std::vector<std::string>& lines);

// No modulation, no noise, all carriers at phase 0: every value is known.
Settings QuietSettings();

}  // namespace veldran::snapshot_test
