// veldran-test-harness: the real program run, with one test hook that acts
// at a chosen moment of the run. For the process tests only; not installed.
//
//   veldran-test-harness                            the plain run
//   veldran-test-harness range-fault                reads Samples[0] once frame 2
//                                                   is synthesised
//   veldran-test-harness close-at-frame N           posts a quit event when frame
//                                                   N is drawn
//   veldran-test-harness window-close-at-frame N    posts the window's close
//                                                   event instead
//   veldran-test-harness close-while-waiting        posts a quit event when the
//   veldran-test-harness window-close-while-waiting wait for Enter begins
//
// After the run it writes one line to standard output, "frames drawn F, wait
// begun yes|no", so a test can tell how far the run went.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "veldran/Program.h"

namespace veldran {
namespace {

enum class CloseEvent { Quit, WindowClose };

void PostClose(CloseEvent kind) {
  SDL_Event event{};
  if (kind == CloseEvent::Quit) {
    event.type = SDL_QUIT;
  } else {
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
  }
  SDL_PushEvent(&event);
}

class HarnessHooks : public ProgramHooks {
 public:
  bool rangeFault = false;
  std::int16_t closeAtFrame = 0;  // 0: not while the frames are drawn
  bool closeWhileWaiting = false;
  CloseEvent closeEvent = CloseEvent::Quit;

  std::int16_t framesDrawn = 0;
  bool waitBegun = false;

  void FrameSynthesized(std::int16_t f, const RunState& run) override {
    if (rangeFault && f == 2) {
      // Sample 0 does not exist: the checked table reports it.
      const Real outside = run.Samples[0];
      std::printf("unreachable: %g\n", outside);
    }
  }

  bool FrameFinished(std::int16_t f) override {
    framesDrawn = f;
    if (f == closeAtFrame) {
      PostClose(closeEvent);
    }
    return true;
  }

  void WaitBegins() override {
    waitBegun = true;
    if (closeWhileWaiting) {
      PostClose(closeEvent);
    }
  }
};

bool Configure(HarnessHooks& hooks, int argc, char** argv) {
  if (argc == 1) {
    return true;
  }
  const std::string mode = argv[1];
  if (mode.starts_with("window-")) {
    hooks.closeEvent = CloseEvent::WindowClose;
  }
  if (argc == 2 && mode == "range-fault") {
    hooks.rangeFault = true;
    return true;
  }
  if (argc == 2 && (mode == "close-while-waiting" || mode == "window-close-while-waiting")) {
    hooks.closeWhileWaiting = true;
    return true;
  }
  if (argc == 3 && (mode == "close-at-frame" || mode == "window-close-at-frame")) {
    hooks.closeAtFrame = static_cast<std::int16_t>(std::atoi(argv[2]));
    return hooks.closeAtFrame >= 1 && hooks.closeAtFrame <= 4;
  }
  return false;
}

}  // namespace
}  // namespace veldran

int main(int argc, char** argv) {
  veldran::HarnessHooks hooks;
  if (!veldran::Configure(hooks, argc, argv)) {
    std::fprintf(stderr, "veldran-test-harness: unknown hook\n");
    return 64;
  }
  const int exitCode = veldran::ProgramMain(hooks);
  std::printf("frames drawn %d, wait begun %s\n", hooks.framesDrawn,
              hooks.waitBegun ? "yes" : "no");
  return exitCode;
}
