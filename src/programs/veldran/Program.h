#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string_view>

#include "options/RunOptions.h"
#include "raster/Framebuffer.h"
#include "run/SimulationRun.h"

namespace veldran {

// How the program ends.
inline constexpr int ExitRan = 0;              // the run ran (or its window was closed)
inline constexpr int ExitNoSurface = 1;        // the window could not be opened
inline constexpr int ExitSettingsRefused = 2;  // missing, unreadable or refused settings
inline constexpr int ExitUsage = 2;            // a command line it cannot take
// Range violations end with RangeViolationExitCode (201).

// Extra observation points of the whole program, for tests that need to
// act at a given moment of a real run (close the window, press keys, force a
// fault) or to see what the window shows.
class ProgramHooks : public RunObserver {
 public:
  // The first picture is shown and the program is about to wait for Enter.
  virtual void WaitBegins() {}
  // A finished picture has just been shown in the window: the first run's
  // and every run drawn again by a key.
  virtual void PicturePresented(const Framebuffer& /*screen*/) {}
  // The window's title has changed to this text, as the window reports it.
  virtual void TitleShown(std::string_view /*title*/) {}
  // The program waits for a key; called on every look at the window and the
  // console, at most a quarter of a second apart.
  virtual void StillWaiting() {}
};

// The program's command line: --settings, --set, --seed, --help, --version.
void DescribeCommandLine(CLI::App& app, RunOptions& options);

// The program from start to end: command line, settings, set-up, window,
// the four frames, the labels, and the wait in which N, R and S draw the
// next run, re-read the settings and save the picture, until Enter. Returns
// the exit code.
int ProgramMain(int argc, char** argv, ProgramHooks& hooks);

}  // namespace veldran
