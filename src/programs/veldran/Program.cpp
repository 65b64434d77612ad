#include "veldran/Program.h"

#include <cstdio>
#include <string>

#include "common/RangeViolation.h"
#include "console/ClockSeed.h"
#include "console/SettingsFile.h"
#include "console/Terminal.h"
#include "display/Graphics.h"
#include "settings/SettingsMessages.h"
#include "window/SdlWindow.h"

namespace veldran {

namespace {

void ShowAndWaitForKey(Terminal& terminal, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    terminal.WriteLine(line);
  }
  terminal.WaitForKey();
}

// While the frames are drawn: passes each moment on to the hooks and stops
// the run when the window has been closed.
class WindowWatch : public RunObserver {
 public:
  WindowWatch(SdlWindow& window, ProgramHooks& hooks) : window_(window), hooks_(hooks) {}

  void CarriersModulated(std::int16_t f, const RunState& run) override {
    hooks_.CarriersModulated(f, run);
  }
  void FrameSynthesized(std::int16_t f, const RunState& run) override {
    hooks_.FrameSynthesized(f, run);
  }
  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override {
    hooks_.CarrierDetected(f, h, run);
  }
  bool FrameFinished(std::int16_t f) override {
    return hooks_.FrameFinished(f) && !window_.CloseRequested();
  }

 private:
  SdlWindow& window_;
  ProgramHooks& hooks_;
};

// Until Enter in the window or a line on the console, or the window is
// closed. End of console input does not end the wait: the window stays.
void WaitForEnter(SdlWindow& window, Terminal& terminal) {
  while (!terminal.LineEntered()) {
    const int timeoutMs = terminal.InputEnded() ? 250 : 20;
    if (window.WaitForEvent(timeoutMs) != SdlWindow::Event::None) {
      return;
    }
  }
}

int RunProgram(Terminal& terminal, ProgramHooks& hooks) {
  terminal.Clear();
  const auto verdict = ReadSettingsFile(std::string(SettingsFileName));
  if (!verdict) {
    ShowAndWaitForKey(terminal, FileNotFoundLines(SettingsFileName));
    return ExitSettingsRefused;
  }
  if (!verdict->Accepted()) {
    ShowAndWaitForKey(terminal, BadValueLineLines(SettingsFileName, verdict->failedLine));
    return ExitSettingsRefused;
  }

  const std::uint64_t seed = ClockSeed();
  SeededRandom random(seed);
  RunState run(*verdict->settings, random);
  PrepareRun(run);

  terminal.Clear();
  SdlWindow window;
  const int status = window.Open("veldran - seed " + std::to_string(seed));
  if (status != 0) {
    terminal.WriteLine("init error " + std::to_string(status));
    return ExitNoSurface;
  }
  Framebuffer screen;
  Graphics g(screen);
  WindowWatch watch(window, hooks);
  if (!DrawRun(run, g, watch)) {
    return ExitRan;  // the window was closed while the frames were drawn
  }
  window.Present(screen);
  hooks.WaitBegins();
  WaitForEnter(window, terminal);
  window.Close();
  return ExitRan;
}

}  // namespace

int ProgramMain(ProgramHooks& hooks) {
  Terminal terminal;
  try {
    return RunProgram(terminal, hooks);
  } catch (const RangeViolation& violation) {
    // The window is closed by now: unwinding has destroyed it.
    terminal.RestoreMode();
    std::fprintf(stderr, "%s\n", RunTimeErrorReport(violation).c_str());
    return RangeViolationExitCode;
  }
}

}  // namespace veldran
