// veldran-snapshot: the same run as veldran, without a window or a key wait.
// Writes the picture as PNG and every value of the run as JSON, and
// reproduces any run exactly from its seed.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "clock/ClockSeed.h"
#include "common/RangeViolation.h"
#include "console/StandardStreams.h"
#include "files/OutputFile.h"
#include "json/SnapshotJson.h"
#include "options/RunOptions.h"
#include "picture/DrawnRun.h"
#include "png/PngEncoder.h"

namespace veldran {

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitNotWritten = 1;
constexpr int ExitUsage = 2;

struct Options {
  RunOptions run;
  std::string pngPath;
  std::string jsonPath;
};

bool WriteOutput(const std::string& path, std::string_view bytes) {
  return WriteOutputOrSay("veldran-snapshot", path, bytes);
}

int Snapshot(const Options& options) {
  const auto loaded = LoadRunSettings(options.run);
  if (const auto* refusal = std::get_if<std::vector<std::string>>(&loaded)) {
    PrintToStandardError(*refusal);
    return ExitUsage;
  }
  const Settings& settings = std::get<Settings>(loaded);
  const std::uint64_t seed = options.run.seed.value_or(ClockSeed());
  // A file written to standard output must be the only bytes there.
  const bool fileOnStandardOutput =
      options.pngPath == StandardOutputPath || options.jsonPath == StandardOutputPath;
  std::FILE* const seedStream = fileOnStandardOutput ? stderr : stdout;
  std::fprintf(seedStream, "seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(seedStream);

  const DrawnRun drawn = DrawSeededRun(settings, seed);
  const Framebuffer& screen = drawn.screen;
  const RunRecorder& recorder = drawn.recorder;

  bool written = true;
  if (!options.pngPath.empty()) {
    const auto png = EncodePng(screen);
    written = WriteOutput(options.pngPath,
                          std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  }
  if (!options.jsonPath.empty()) {
    written =
        WriteOutput(options.jsonPath, SnapshotJson(seed, settings, recorder.Frames())) && written;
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
  veldran::AddSettingsOptions(app, options.run);
  veldran::AddSeedOption(app, options.run);
  app.add_option("--png", options.pngPath,
                 "Write the picture to this PNG file (- for standard output)")
      ->type_name("FILE");
  app.add_option("--json", options.jsonPath,
                 "Write every value of the run to this JSON file (- for standard output)")
      ->type_name("FILE");
  if (const auto exitCode = veldran::ParseCommandLine(app, argc, argv)) {
    return *exitCode;
  }
  if (options.pngPath == veldran::StandardOutputPath &&
      options.jsonPath == veldran::StandardOutputPath) {
    app.exit(CLI::ValidationError("--png, --json",
                                  "only one of the files can go to standard output (-)"));
    return veldran::ExitUsage;
  }
  try {
    return veldran::Snapshot(options);
  } catch (const veldran::RangeViolation& violation) {
    std::fprintf(stderr, "%s\n", veldran::RunTimeErrorReport(violation).c_str());
    return veldran::RangeViolationExitCode;
  }
}
