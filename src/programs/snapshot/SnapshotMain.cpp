// veldran-snapshot: the same run as veldran, without a window or a key wait.
// Writes the picture as PNG and every value of the run as JSON, and
// reproduces any run exactly from its seed.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/RangeViolation.h"
#include "console/ClockSeed.h"
#include "console/SettingsFile.h"
#include "console/StandardStreams.h"
#include "display/Graphics.h"
#include "files/OutputFile.h"
#include "formats/PngEncoder.h"
#include "formats/SnapshotJson.h"
#include "run/RunRecorder.h"
#include "run/SimulationRun.h"
#include "settings/SettingsMessages.h"

namespace veldran {

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitNotWritten = 1;
constexpr int ExitUsage = 2;

struct Options {
  std::string settingsPath{SettingsFileName};
  std::optional<std::uint64_t> seed;
  std::string pngPath;
  std::string jsonPath;
};

void PrintLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// The settings as the program would take them, or the program's message.
std::optional<Settings> LoadSettings(const std::string& path) {
  const auto verdict = ReadSettingsFile(path);
  if (!verdict) {
    PrintLines(FileNotFoundLines(path));
    return std::nullopt;
  }
  if (!verdict->Accepted()) {
    PrintLines(BadValueLineLines(path, verdict->failedLine));
    return std::nullopt;
  }
  return verdict->settings;
}

// A seed exactly as it is printed: decimal digits only, no sign, no base
// prefix, within 64 bits, so the seed a run shows always repeats that run.
std::uint64_t ParseSeed(const std::string& text) {
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const bool digitsOnly =
      !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (!digitsOnly || error != std::errc() || stop != end) {
    throw CLI::ValidationError("--seed", "not an unsigned 64-bit decimal number: " + text);
  }
  return value;
}

bool WriteOutput(const std::string& path, std::string_view bytes) {
  const std::string failure = WriteOutputFile(path, bytes);
  if (!failure.empty()) {
    std::fprintf(stderr, "veldran-snapshot: cannot write %s: %s\n", path.c_str(), failure.c_str());
    return false;
  }
  return true;
}

int Snapshot(const Options& options) {
  const auto settings = LoadSettings(options.settingsPath);
  if (!settings) {
    return ExitUsage;
  }
  const std::uint64_t seed = options.seed.value_or(ClockSeed());
  // A file written to standard output must be the only bytes there.
  const bool fileOnStandardOutput =
      options.pngPath == StandardOutputPath || options.jsonPath == StandardOutputPath;
  std::FILE* const seedStream = fileOnStandardOutput ? stderr : stdout;
  std::fprintf(seedStream, "seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(seedStream);

  SeededRandom random(seed);
  RunState run(*settings, random);
  PrepareRun(run);
  Framebuffer screen;
  Graphics g(screen);
  RunRecorder recorder;
  DrawRun(run, g, recorder);

  bool written = true;
  if (!options.pngPath.empty()) {
    const auto png = EncodePng(screen);
    written = WriteOutput(options.pngPath,
                          std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  }
  if (!options.jsonPath.empty()) {
    written =
        WriteOutput(options.jsonPath, SnapshotJson(seed, *settings, recorder.Frames())) && written;
  }
  return written ? ExitWritten : ExitNotWritten;
}

}  // namespace

}  // namespace veldran

int main(int argc, char** argv) {
  veldran::FillClosedStandardStreams();
  using veldran::Options;
  Options options;
  CLI::App app{
      "Runs the veldran modem simulation without a window and writes the picture "
      "(PNG) and every value of the run (JSON).",
      "veldran-snapshot"};
  app.set_version_flag("--version", std::string("veldran-snapshot ") + VELDRAN_VERSION);
  app.add_option("--settings", options.settingsPath, "Settings file")
      ->default_str(options.settingsPath);
  app.add_option_function<std::string>(
      "--seed", [&options](const std::string& text) { options.seed = veldran::ParseSeed(text); },
      "Seed of the random generator, an unsigned 64-bit decimal number");
  app.add_option("--png", options.pngPath,
                 "Write the picture to this PNG file (- for standard output)");
  app.add_option("--json", options.jsonPath,
                 "Write every value of the run to this JSON file (- for standard output)");
  try {
    app.parse(argc, argv);
    if (options.pngPath == veldran::StandardOutputPath &&
        options.jsonPath == veldran::StandardOutputPath) {
      throw CLI::ValidationError("--png, --json",
                                 "only one of the files can go to standard output (-)");
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return veldran::ExitUsage;
  }
  try {
    return veldran::Snapshot(options);
  } catch (const veldran::RangeViolation& violation) {
    std::fprintf(stderr, "%s\n", veldran::RunTimeErrorReport(violation).c_str());
    return veldran::RangeViolationExitCode;
  }
}
