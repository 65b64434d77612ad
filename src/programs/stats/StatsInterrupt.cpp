#include "stats/StatsInterrupt.h"

#include <csignal>

#include "files/OutputFile.h"

namespace veldran {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1};

// What the handler shares with the program. It touches nothing else: lock-
// free atomics, and the files module's list of temporary files, which it
// removes with unlink alone.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
std::atomic<bool> endAtOnce{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Ends the process by the signal, as if it had not been caught, leaving no
// temporary file behind.
void EndBy(int signal) {
  RemoveTemporaryOutputFiles();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, signal);
  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  raise(signal);
}

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (!endAtOnce.load() && stopSignal.compare_exchange_strong(none, signal)) {
    stopRequested.store(true);
    return;
  }
  EndBy(signal);
}

void Catch() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // A write the first signal interrupts carries on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : StopSignals) {
    sigaddset(&action.sa_mask, signal);
  }
  for (const int signal : StopSignals) {
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

const std::atomic<bool>& StopRequested() {
  return stopRequested;
}

int StopSignal() {
  return stopSignal.load();
}

void CatchStopSignals() {
  Catch();
}

void EndAtOnceOnStopSignals() {
  endAtOnce = true;
  Catch();
}

}  // namespace veldran
