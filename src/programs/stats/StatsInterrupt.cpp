#include "stats/StatsInterrupt.h"

#include <csignal>

namespace veldran {

namespace {

// Set by the first Ctrl-C. The handler does nothing else; it removes itself
// as it runs (SA_RESETHAND), so a second Ctrl-C ends the process at once;
// a write it interrupts carries on (SA_RESTART).
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RequestInterrupt(int /*signal*/) {
  interruptRequested.store(true);
}

}  // namespace

const std::atomic<bool>& InterruptRequested() {
  return interruptRequested;
}

void CatchFirstInterrupt() {
  struct sigaction action {};
  action.sa_handler = RequestInterrupt;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace veldran
