// veldran-test-harness: the real program run, with test hooks that act at
// chosen moments of the run or record what the window shows. For the process
// tests only; not installed.
//
//   veldran-test-harness [HOOK]... [-- PROGRAM-OPTION...]
//
// Hooks:
//   range-fault                 reads Samples[0] once frame 2 is synthesised
//   close-at-frame N            posts a quit event when frame N is drawn
//   window-close-at-frame N     posts the window's close event instead
//   close-while-waiting         posts a quit event when the wait for Enter
//   window-close-while-waiting  begins, or the window's close event
//   press KEYS                  posts these key presses when the wait begins
//   press-on-signal KEYS        posts them when SIGUSR1 comes; each of these
//                               hooks answers one signal, in their order
//   dump DIR                    writes every picture presented to
//                               DIR/picture-K.png and every window title to
//                               DIR/title-K.txt, K = 1, 2, ... (each file
//                               whole or not at all)
// KEYS are SDL key names separated by commas: "N,Return", "Keypad Enter".
// Everything after "--" is the program's own command line.
//
// After the run it writes one line to standard output, "frames drawn F, wait
// begun yes|no", so a test can tell how far the run went.
#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/OutputFile.h"
#include "png/PngEncoder.h"
#include "veldran/Program.h"

namespace veldran {
namespace {

volatile std::sig_atomic_t signalsReceived = 0;

extern "C" void CountSignal(int) {
  signalsReceived = signalsReceived + 1;
}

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

// Presses and releases each key, as a keyboard does.
void PostKeys(const std::vector<SDL_Keycode>& keys) {
  for (const SDL_Keycode key : keys) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.sym = key;
      event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
      SDL_PushEvent(&event);
    }
  }
}

// "N,Return" as key codes; nothing when a name is not a key.
std::optional<std::vector<SDL_Keycode>> ParseKeys(const std::string& names) {
  std::vector<SDL_Keycode> keys;
  std::size_t start = 0;
  while (start <= names.size()) {
    const std::size_t comma = std::min(names.find(',', start), names.size());
    const SDL_Keycode key = SDL_GetKeyFromName(names.substr(start, comma - start).c_str());
    if (key == SDLK_UNKNOWN) {
      return std::nullopt;
    }
    keys.push_back(key);
    start = comma + 1;
  }
  return keys;
}

class HarnessHooks : public ProgramHooks {
 public:
  bool rangeFault = false;
  std::int16_t closeAtFrame = 0;  // 0: not while the frames are drawn
  bool closeWhileWaiting = false;
  CloseEvent closeEvent = CloseEvent::Quit;
  std::vector<SDL_Keycode> pressWhenWaiting;
  std::deque<std::vector<SDL_Keycode>> pressOnSignal;
  std::filesystem::path dumpDir;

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
    PostKeys(pressWhenWaiting);
  }

  void StillWaiting() override {
    while (signalsAnswered_ < signalsReceived && !pressOnSignal.empty()) {
      ++signalsAnswered_;
      PostKeys(pressOnSignal.front());
      pressOnSignal.pop_front();
    }
  }

  void PicturePresented(const Framebuffer& screen) override {
    if (!dumpDir.empty()) {
      const auto png = EncodePng(screen);
      Dump("picture-" + std::to_string(++pictures_) + ".png",
           std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
  }

  void TitleShown(std::string_view title) override {
    if (!dumpDir.empty()) {
      Dump("title-" + std::to_string(++titles_) + ".txt", title);
    }
  }

 private:
  void Dump(const std::string& name, std::string_view bytes) const {
    const std::string failure = WriteOutputFile(dumpDir / name, bytes);
    if (!failure.empty()) {
      std::fprintf(stderr, "veldran-test-harness: cannot write %s: %s\n", name.c_str(),
                   failure.c_str());
    }
  }

  std::sig_atomic_t signalsAnswered_ = 0;
  int pictures_ = 0;
  int titles_ = 0;
};

// Takes the hooks from the words before "--"; false on a word it does not
// know or a hook without its value.
bool Configure(HarnessHooks& hooks, const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& hook = words[i];
    const bool hasValue = i + 1 < words.size();
    if (hook.starts_with("window-")) {
      hooks.closeEvent = CloseEvent::WindowClose;
    }
    if (hook == "range-fault") {
      hooks.rangeFault = true;
    } else if (hook == "close-while-waiting" || hook == "window-close-while-waiting") {
      hooks.closeWhileWaiting = true;
    } else if ((hook == "close-at-frame" || hook == "window-close-at-frame") && hasValue) {
      hooks.closeAtFrame = static_cast<std::int16_t>(std::atoi(words[++i].c_str()));
      if (hooks.closeAtFrame < 1 || hooks.closeAtFrame > 4) {
        return false;
      }
    } else if ((hook == "press" || hook == "press-on-signal") && hasValue) {
      const auto keys = ParseKeys(words[++i]);
      if (!keys) {
        return false;
      }
      if (hook == "press") {
        hooks.pressWhenWaiting.insert(hooks.pressWhenWaiting.end(), keys->begin(), keys->end());
      } else {
        hooks.pressOnSignal.push_back(*keys);
      }
    } else if (hook == "dump" && hasValue) {
      hooks.dumpDir = words[++i];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace veldran

int main(int argc, char** argv) {
  std::vector<std::string> hookWords;
  int first = 1;
  for (; first < argc && std::string(argv[first]) != "--"; ++first) {
    hookWords.emplace_back(argv[first]);
  }
  veldran::HarnessHooks hooks;
  if (!veldran::Configure(hooks, hookWords)) {
    std::fprintf(stderr, "veldran-test-harness: unknown hook\n");
    return 64;
  }
  std::signal(SIGUSR1, veldran::CountSignal);

  // The program sees its name and what follows "--".
  std::vector<char*> programArguments{argv[0]};
  for (int i = first + 1; i < argc; ++i) {
    programArguments.push_back(argv[i]);
  }
  const int exitCode = veldran::ProgramMain(static_cast<int>(programArguments.size()),
                                            programArguments.data(), hooks);
  std::printf("frames drawn %d, wait begun %s\n", hooks.framesDrawn,
              hooks.waitBegun ? "yes" : "no");
  return exitCode;
}
