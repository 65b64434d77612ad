#include "veldran/Program.h"

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "clock/ClockSeed.h"
#include "common/RangeViolation.h"
#include "console/Terminal.h"
#include "files/OutputFile.h"
#include "json/SnapshotJson.h"
#include "picture/DrawnRun.h"
#include "png/PngEncoder.h"
#include "window/SdlWindow.h"

namespace veldran {

namespace {

constexpr std::string_view KeyHelp = "N: next run, R: re-read, S: save, Enter: quit";

// The console's line after R found the settings refused or missing.
constexpr std::string_view KeptPictureLine = "  picture kept; R reads the file again, Enter quits";

// The seed, and the model's variant when one is chosen.
std::string SeedTitle(std::uint64_t seed, const ModelVariant& variant) {
  const std::string model = VariantText(variant);
  return "veldran - seed " + std::to_string(seed) + " - " + (model.empty() ? "" : model + " - ");
}

std::string RunTitle(std::uint64_t seed, const ModelVariant& variant) {
  return SeedTitle(seed, variant) + std::string(KeyHelp);
}

// The settings come from the command line alone: R has no file to read and
// draws them again.
std::string CommandLineRunTitle(std::uint64_t seed, const ModelVariant& variant) {
  return SeedTitle(seed, variant) + "settings from the command line, no file read - " +
         std::string(KeyHelp);
}

// The settings file could not be taken again; the run shown is the last one
// drawn from accepted settings.
std::string KeptRunTitle(std::uint64_t seed, const ModelVariant& variant,
                         const std::string& settingsPath) {
  return SeedTitle(seed, variant) + settingsPath + " refused, picture kept - " +
         std::string(KeyHelp);
}

void WriteLines(Terminal& terminal, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    terminal.WriteLine(line);
  }
}

void ShowAndWaitForKey(Terminal& terminal, const std::vector<std::string>& lines) {
  WriteLines(terminal, lines);
  terminal.WaitForKey();
}

// While the frames are drawn: stops the run when the window has been closed.
class CloseWatch : public RunObserver {
 public:
  explicit CloseWatch(SdlWindow& window) : window_(window) {}

  bool FrameFinished(std::int16_t /*f*/) override { return !window_.CloseRequested(); }

 private:
  SdlWindow& window_;
};

// The window, the run it shows, and what the keys do with them. Every run
// is drawn whole from its settings and seed, the way veldran-snapshot draws
// it, so what is shown and saved is always the run that seed reproduces.
class Workbench {
 public:
  Workbench(const RunOptions& options, Terminal& terminal, SdlWindow& window, ProgramHooks& hooks)
      : options_(options), terminal_(terminal), window_(window), hooks_(hooks) {}

  // Draws the run and shows it, with its seed in the title. False when the
  // window was closed while it was drawn.
  bool Show(const Settings& settings, std::uint64_t seed) {
    // The hooks see every moment of the run; either may stop it.
    CloseWatch close(window_);
    ObserverPair watch(hooks_, close);
    DrawnRun drawn = DrawSeededRun(settings, options_.variant, seed, watch);
    if (!drawn.finished) {
      return false;
    }
    shown_ = std::move(drawn);
    window_.Present(shown_.screen);
    hooks_.PicturePresented(shown_.screen);
    ShowTitle(RunTitle(seed, options_.variant));
    return true;
  }

  // N: the same settings with a new seed, which the console keeps so that
  // the run can be replayed.
  bool ShowNextRun() {
    const std::uint64_t seed = ClockSeed();
    if (!Show(shown_.settings, seed)) {
      return false;
    }
    terminal_.WriteLine("seed " + std::to_string(seed));
    return true;
  }

  // R: the settings file as it is now, with the same changes from the
  // command line and the same seed. A file that is refused or missing
  // leaves the picture as it is. Settings from the command line alone are
  // drawn again as they are, and the title says where they come from.
  bool ShowReReadRun() {
    if (options_.SettingsFromCommandLine()) {
      if (!Show(shown_.settings, shown_.seed)) {
        return false;
      }
      ShowTitle(CommandLineRunTitle(shown_.seed, options_.variant));
      return true;
    }
    const auto loaded = LoadRunSettings(options_);
    if (const auto* refusal = std::get_if<std::vector<std::string>>(&loaded)) {
      // The reader's first line, then what the window does now: it goes on,
      // and no key ends it but Enter.
      terminal_.WriteLine(refusal->front());
      terminal_.WriteLine(KeptPictureLine);
      ShowTitle(KeptRunTitle(shown_.seed, options_.variant, options_.settingsPath));
      return true;
    }
    return Show(std::get<Settings>(loaded), shown_.seed);
  }

  // S: the picture shown and its values, as veldran-snapshot writes them
  // for this seed, into the current folder.
  void SaveShownRun() {
    const std::string stem = "veldran-" + std::to_string(shown_.seed);
    const std::vector<std::uint8_t> png = EncodePng(shown_.screen, PictureTexts(shown_));
    Save(stem + ".png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    Save(stem + ".json",
         SnapshotJson(shown_.seed, shown_.settings, shown_.recorder.Frames(), shown_.variant));
  }

 private:
  void ShowTitle(const std::string& title) {
    if (title == title_) {
      return;
    }
    title_ = title;
    window_.SetTitle(title);
    hooks_.TitleShown(window_.Title());
  }

  void Save(const std::string& path, std::string_view bytes) {
    const std::string failure = WriteOutputFile(path, bytes);
    terminal_.WriteLine(failure.empty() ? "saved " + path
                                        : "cannot write " + path + ": " + failure);
  }

  const RunOptions& options_;
  Terminal& terminal_;
  SdlWindow& window_;
  ProgramHooks& hooks_;
  DrawnRun shown_;
  std::string title_;
};

// Until Enter in the window or a line on the console, the window being
// closed, or one of the keys N, R and S. End of console input does not end
// the wait: the window stays.
SdlWindow::Event WaitForCommandKey(SdlWindow& window, Terminal& terminal, ProgramHooks& hooks) {
  while (!terminal.LineEntered()) {
    hooks.StillWaiting();
    const int timeoutMs = terminal.InputEnded() ? 250 : 20;
    const SdlWindow::Event event = window.WaitForEvent(timeoutMs);
    if (event != SdlWindow::Event::None) {
      return event;
    }
  }
  return SdlWindow::Event::Enter;
}

// Answers the keys until Enter, or until the window is closed, while waiting
// or while a run is drawn.
void AnswerKeys(Workbench& bench, SdlWindow& window, Terminal& terminal, ProgramHooks& hooks) {
  for (;;) {
    switch (WaitForCommandKey(window, terminal, hooks)) {
      case SdlWindow::Event::KeyN:
        if (!bench.ShowNextRun()) {
          return;
        }
        break;
      case SdlWindow::Event::KeyR:
        if (!bench.ShowReReadRun()) {
          return;
        }
        break;
      case SdlWindow::Event::KeyS:
        bench.SaveShownRun();
        break;
      case SdlWindow::Event::None:
      case SdlWindow::Event::Enter:
      case SdlWindow::Event::Closed:
        return;
    }
  }
}

int RunProgram(const RunOptions& options, Terminal& terminal, ProgramHooks& hooks) {
  terminal.Clear();
  const auto loaded = LoadRunSettings(options);
  if (const auto* refusal = std::get_if<std::vector<std::string>>(&loaded)) {
    ShowAndWaitForKey(terminal, *refusal);
    return ExitSettingsRefused;
  }
  const std::uint64_t seed = options.seed.value_or(ClockSeed());

  terminal.Clear();
  SdlWindow window;
  const int status = window.Open(RunTitle(seed, options.variant));
  if (status != 0) {
    terminal.WriteLine("init error " + std::to_string(status));
    return ExitNoSurface;
  }
  Workbench bench(options, terminal, window, hooks);
  if (!bench.Show(std::get<Settings>(loaded), seed)) {
    return ExitRan;  // the window was closed while the frames were drawn
  }
  // On the console too, as N does for the runs after it, so the first run
  // can be replayed without reading the window's title.
  terminal.WriteLine("seed " + std::to_string(seed));
  hooks.WaitBegins();
  AnswerKeys(bench, window, terminal, hooks);
  window.Close();
  return ExitRan;
}

}  // namespace

void DescribeCommandLine(CLI::App& app, RunOptions& options) {
  app.name("veldran");
  app.description(
      "Simulates the 12-carrier differential-PSK modem and shows what it sends and receives. "
      "In the window: N draws the next run with a new seed, R re-reads the settings file, "
      "S saves the picture and its values as veldran-SEED.png and veldran-SEED.json, "
      "Enter quits.");
  app.set_version_flag("--version", std::string("veldran ") + VELDRAN_VERSION);
  AddSettingsOptions(app, options);
  // The keys are read from the console: standard input is not the settings.
  app.get_option("--settings")
      ->check(CLI::Validator(
          [](const std::string& path) {
            return path == StandardInputPath
                       ? std::string(
                             "- (standard input) cannot be the settings: veldran reads "
                             "its keys there; name the settings file")
                       : std::string();
          },
          ""));
  AddSeedOption(app, options);
  AddModelOptions(app, options);
}

int ProgramMain(int argc, char** argv, ProgramHooks& hooks) {
  // A command line the program cannot take ends it before the console is
  // touched.
  RunOptions options;
  CLI::App app;
  DescribeCommandLine(app, options);
  if (const auto exitCode = ParseCommandLine(app, argc, argv)) {
    return *exitCode;
  }
  Terminal terminal;
  try {
    return RunProgram(options, terminal, hooks);
  } catch (const RangeViolation& violation) {
    // The window is closed by now: unwinding has destroyed it.
    terminal.RestoreMode();
    std::fprintf(stderr, "%s\n", RunTimeErrorReport(violation).c_str());
    return RangeViolationExitCode;
  }
}

}  // namespace veldran
