#pragma once

#include <atomic>

namespace veldran {

// The signals that stop a count as Ctrl-C does: SIGINT, SIGTERM (kill,
// timeout, a batch system's time limit), SIGHUP (the terminal gone) and
// SIGUSR1. The first of them asks the study to stop at its next block and
// keep what was counted; any second one removes the temporary files being
// written and ends the process at once, by that signal.
void CatchStopSignals();

// For work that is not a count (a merge): the first of those signals
// removes the temporary files being written and ends the process at once.
void EndAtOnceOnStopSignals();

// Set once the first stop signal has come.
const std::atomic<bool>& StopRequested();

// The signal that asked the count to stop, or 0.
int StopSignal();

}  // namespace veldran
