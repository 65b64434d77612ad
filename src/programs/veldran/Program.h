#pragma once

#include <cstdint>

#include "run/SimulationRun.h"

namespace veldran {

// How the program ends.
inline constexpr int ExitRan = 0;              // the run ran (or its window was closed)
inline constexpr int ExitNoSurface = 1;        // the window could not be opened
inline constexpr int ExitSettingsRefused = 2;  // missing, unreadable or refused settings
// Range violations end with RangeViolationExitCode (201).

// Extra observation points of the whole program, for tests that need to
// act at a given moment of a real run (close the window, force a fault).
class ProgramHooks : public RunObserver {
 public:
  // The final picture is shown and the program is about to wait for Enter.
  virtual void WaitBegins() {}
};

// The program from start to end: settings, set-up, window, the four frames,
// the labels, the wait for Enter. Returns the exit code.
int ProgramMain(ProgramHooks& hooks);

}  // namespace veldran
