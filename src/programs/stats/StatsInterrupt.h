#pragma once

#include <atomic>

namespace veldran {

// Makes the first Ctrl-C (SIGINT) ask the study to stop at its next block
// and keep what was counted; a second one ends the process at once.
void CatchFirstInterrupt();

// Set once the first Ctrl-C has come.
const std::atomic<bool>& InterruptRequested();

}  // namespace veldran
