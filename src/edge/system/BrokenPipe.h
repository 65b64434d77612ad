#pragma once

#include <signal.h>

namespace veldran {

// Holds SIGPIPE back on this thread while it lives, so that a write into a
// pipe or socket whose reader has gone fails with EPIPE instead of ending
// the process; the writer notes each EPIPE, and the one signal it raised is
// taken away at the end. The process's disposition of SIGPIPE is never
// touched, and a SIGPIPE that was pending before stays.
class BrokenPipeHeldBack {
 public:
  BrokenPipeHeldBack();
  BrokenPipeHeldBack(const BrokenPipeHeldBack&) = delete;
  BrokenPipeHeldBack& operator=(const BrokenPipeHeldBack&) = delete;
  ~BrokenPipeHeldBack();

  // A write here has just failed with EPIPE.
  void NoteBrokenPipe() { raisedHere_ = true; }

 private:
  sigset_t brokenPipe_{};
  sigset_t maskBefore_{};
  bool pendingBefore_ = false;
  bool raisedHere_ = false;
};

}  // namespace veldran
