/*
 * Blocks SIGPIPE on construction; on destruction, takes away a noted signal before restoring the
 * mask, since unblocking would deliver it.
 */
#include "system/BrokenPipe.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace veldran {

BrokenPipeHeldBack::BrokenPipeHeldBack() {
  sigemptyset(&brokenPipe_);
  sigaddset(&brokenPipe_, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &brokenPipe_, &maskBefore_);
}

BrokenPipeHeldBack::~BrokenPipeHeldBack() {
  if (raisedHere_ && !pendingBefore_) {
    const timespec noWait{};
    // The zero timeout makes this return at once when nothing is pending.
    while (sigtimedwait(&brokenPipe_, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &maskBefore_, nullptr);
}

}  // namespace veldran
