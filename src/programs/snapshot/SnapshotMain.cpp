// veldran-snapshot: the same run as veldran, without a window or a key wait.
// Writes the picture as PNG and every value of the run as JSON, and
// reproduces any run exactly from its seed.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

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

// An empty path means the option was not given; AddFileOption refuses an empty value, so the two
// cannot be confused.
struct Options {
  RunOptions run;
  std::string pngPath;
  std::string jsonPath;
};

bool WriteOutput(const std::string& path, std::string_view bytes) {
  return WriteOutputOrSay("veldran-snapshot", path, bytes);
}

std::vector<WrittenFile> Outputs(const Options& options) {
  std::vector<WrittenFile> outputs;
  if (!options.pngPath.empty()) {
    outputs.push_back({"--png", options.pngPath});
  }
  if (!options.jsonPath.empty()) {
    outputs.push_back({"--json", options.jsonPath});
  }
  return outputs;
}

// Two outputs on one file, or one on the settings file read: refused before
// anything is run.
std::optional<std::string> OutputRefusal(const Options& options) {
  std::vector<ReadFile> inputs;
  // The settings file can clash with an output only if it is going to be read, so it is left out
  // when --set supplies everything.
  if (!options.run.SettingsFromCommandLine()) {
    inputs.push_back({options.run.settingsPath, "the settings file read",
                      options.run.settingsPath == StandardInputPath});
  }
  return SharedTargetRefusal(Outputs(options), inputs);
}

// Refusals come first, so a clash of files or bad settings ends with ExitUsage before the seed is
// shown or an output is written. After that, failures are remembered rather than returned at once,
// and the remaining outputs are still tried.
int Snapshot(const Options& options) {
  if (const auto refusal = OutputRefusal(options)) {
    std::fprintf(stderr, "veldran-snapshot: %s\n", refusal->c_str());
    return ExitUsage;
  }
  const auto loaded = LoadRunSettings(options.run);
  if (const auto* refusal = std::get_if<std::vector<std::string>>(&loaded)) {
    PrintRefusalReason("veldran-snapshot", *refusal);
    return ExitUsage;
  }
  const Settings& settings = std::get<Settings>(loaded);
  const std::uint64_t seed = options.run.seed.value_or(ClockSeed());
  // A file written to standard output must be the only bytes there.
  const auto outputs = Outputs(options);
  // One output on standard output is enough to move the seed line to standard error, even if the
  // other goes to a named file.
  const bool fileOnStandardOutput =
      std::any_of(outputs.begin(), outputs.end(),
                  [](const WrittenFile& output) { return NamesStandardOutput(output.path); });
  std::FILE* const seedStream = fileOnStandardOutput ? stderr : stdout;
  // SIGPIPE is ignored: a seed line nobody reads fails here, and the files
  // are still written before the exit status says so.
  const bool seedShown =
      std::fprintf(seedStream, "seed %llu\n", static_cast<unsigned long long>(seed)) >= 0 &&
      std::fflush(seedStream) == 0;
  // Kept at once, because the drawing and writing below may change errno before the message is
  // printed. The flush above matters too: a buffered line can seem written and fail only when it
  // is flushed.
  const int seedError = seedShown ? 0 : errno;

  const DrawnRun drawn = DrawSeededRun(settings, options.run.variant, seed);
  const Framebuffer& screen = drawn.screen;
  const RunRecorder& recorder = drawn.recorder;

  // Starts true, so a run with neither --png nor --json shows its seed and counts as written.
  bool written = true;
  if (!options.pngPath.empty()) {
    const auto png = EncodePng(screen, PictureTexts(drawn));
    written = WriteOutput(options.pngPath,
                          std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  }
  if (!options.jsonPath.empty()) {
    // WriteOutput stands left of && so that the JSON is written even after the PNG failed. With a
    // failed PNG and a good JSON this gives true && false, and the exit code is ExitNotWritten.
    written = WriteOutput(options.jsonPath,
                          SnapshotJson(seed, settings, recorder.Frames(), drawn.variant)) &&
              written;
  }
  if (!seedShown) {
    std::fprintf(stderr, "veldran-snapshot: cannot write the seed line: %s\n",
                 std::strerror(seedError));
  }
  return written && seedShown ? ExitWritten : ExitNotWritten;
}

}  // namespace

}  // namespace veldran

int main(int argc, char** argv) {
  veldran::FillClosedStandardStreams();
  // By default a write to a pipe without a reader would kill the process; ignored, the write
  // returns an error that Snapshot can report.
  std::signal(SIGPIPE, SIG_IGN);
  using veldran::Options;
  // Declared before the app, whose callbacks keep references into it.
  Options options;
  CLI::App app{
      "Runs the veldran modem simulation without a window and writes the picture "
      "(PNG) and every value of the run (JSON).",
      "veldran-snapshot"};
  app.set_version_flag("--version", std::string("veldran-snapshot ") + VELDRAN_VERSION);
  veldran::AddSettingsOptions(app, options.run);
  veldran::AddSeedOption(app, options.run);
  veldran::AddModelOptions(app, options.run);
  veldran::AddFileOption(app, "--png", options.pngPath,
                         "Write the picture to this PNG file (- for standard output)");
  veldran::AddFileOption(app, "--json", options.jsonPath,
                         "Write every value of the run to this JSON file (- for standard output)");
  // Tests whether there is a code, not its value, so the 0 after --help ends the program here as
  // well.
  if (const auto exitCode = veldran::ParseCommandLine(app, argc, argv)) {
    return *exitCode;
  }
  // Usage errors have already become exit codes above, so this handler is left with a
  // RangeViolation thrown out of Snapshot.
  try {
    return veldran::Snapshot(options);
  } catch (const veldran::RangeViolation& violation) {
    std::fprintf(stderr, "%s\n", veldran::RunTimeErrorReport(violation).c_str());
    return veldran::RangeViolationExitCode;
  }
}
