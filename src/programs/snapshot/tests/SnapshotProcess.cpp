/*
 * Runs the snapshot program as a child process and builds the settings text the tests give it.
 * SettingsLines spreads seven values among 64 lines of free text, and JoinLines turns those lines
 * into the text of one file.
 */
#include "snapshot/tests/SnapshotProcess.h"

namespace veldran::snapshot_test {

Outcome RunSnapshot(const std::vector<std::string>& arguments, const Launch& launch) {
  // The copy keeps just the base part of launch, so the timeout has to be handed to RunToEnd
  // separately.
  veldran::Launch child = launch;
  child.program = SNAPSHOT_EXE;
  child.arguments = arguments;
  child.environment = EnvironmentWith({});
  return RunToEnd(child, launch.timeout);
}

std::vector<std::string> SettingsLines(const Settings& s) {
  std::vector<std::string> lines(64);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] = "free text of line " + std::to_string(i + 1);
  }
  // lineNumber counts from 1: put(33, 4, "PskOrder") replaces lines[32] with "4 PskOrder".
  const auto put = [&lines](int lineNumber, int value, const char* name) {
    lines[static_cast<std::size_t>(lineNumber - 1)] = std::to_string(value) + " " + name;
  };
  put(20, s.PhaseMode, "PhaseMode");
  put(26, s.Modulate, "Modulate");
  put(33, s.PskOrder, "PskOrder");
  put(43, s.RandomSymbols, "RandomSymbols");
  put(52, s.SoloHarmonic, "SoloHarmonic");
  put(56, s.NoiseLevel, "NoiseLevel");
  put(61, s.WindowStart, "WindowStart");
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

Settings QuietSettings() {
  return {.PhaseMode = 0,
          .Modulate = 0,
          .PskOrder = 4,
          .RandomSymbols = 0,
          .SoloHarmonic = 0,
          .NoiseLevel = 0,
          .WindowStart = 10};
}

}  // namespace veldran::snapshot_test
