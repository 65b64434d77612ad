#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "testing/TempFolder.h"

namespace veldran::snapshot_test {

// How the tool is started.
struct Launch {
  std::filesystem::path workingDirectory;
  // Standard input an open pipe that nobody writes to (a tool that waited
  // for a key would hang on it), else /dev/null.
  bool stdinOpenPipe = false;
  // Standard output a pipe whose reader has gone before the tool starts: a
  // write there fails with EPIPE (or the tool dies of SIGPIPE). Outcome::out
  // stays empty.
  bool stdoutReaderGone = false;
  // A limit on the size of any file the tool writes: the write past it
  // fails as on a full disk.
  std::optional<rlim_t> fileSizeLimit;
  std::chrono::milliseconds timeout{15000};
};

// What the tool did.
struct Outcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;     // the signal that ended it, if any
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs veldran-snapshot with these arguments and collects everything it
// printed. A tool still running at the timeout is killed.
Outcome RunSnapshot(const std::vector<std::string>& arguments, const Launch& launch);

// A fresh directory for one test, removed with everything in it at the end.
using ScratchDirectory = TempFolder;

// A settings file as the user writes it: free text everywhere but on the
// seven value lines. Index 0 is line 1.
std::vector<std::string> SettingsLines(const Settings& settings);
std::string JoinLines(const std::vector<std::string>& lines);

// The sample settings the tool is shipped with: four-phase random symbols
// under noise on all carriers.
Settings SampleSettings();
// No modulation, no noise, all carriers at phase 0: every value is known.
Settings QuietSettings();

}  // namespace veldran::snapshot_test
