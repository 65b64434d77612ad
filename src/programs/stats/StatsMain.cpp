// veldran-stats: how often the receiver errs. Runs every point of a grid of
// settings many times without a picture and counts the decisions of frames
// 2 to 4, on every core; `--shard` and `merge` spread a study over the
// machines of a cluster.
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/RangeViolation.h"
#include "console/StandardStreams.h"
#include "files/OutputFile.h"
#include "options/RunOptions.h"
#include "plot/GnuplotProcess.h"
#include "plot/GnuplotScript.h"
#include "stats/ResultJson.h"
#include "stats/ResultPlots.h"
#include "stats/ResultTable.h"
#include "stats/ShardMerge.h"
#include "stats/StudyScheduler.h"

namespace veldran {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitNotWritten = 1;
constexpr int ExitUsage = 2;
constexpr int ExitPartialMerge = 3;
constexpr int ExitInterrupted = 130;

// Set by the first Ctrl-C. The handler does nothing else; it removes itself
// as it runs (SA_RESETHAND), so a second Ctrl-C ends the process at once;
// a write it interrupts carries on (SA_RESTART).
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RequestInterrupt(int /*signal*/) {
  interruptRequested.store(true);
}

void CatchFirstInterrupt() {
  struct sigaction action {};
  action.sa_handler = RequestInterrupt;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// The outputs a study or a merge writes besides its table.
struct Outputs {
  std::string csvPath;
  std::string jsonPath;
  std::string plotPath;
  std::string carrierPlotPath;
  bool reference = false;

  std::vector<WrittenFile> Written() const {
    std::vector<WrittenFile> written;
    const std::pair<const char*, const std::string*> named[] = {
        {"--csv", &csvPath},
        {"--json", &jsonPath},
        {"--plot", &plotPath},
        {"--plot-carriers", &carrierPlotPath}};
    for (const auto& [option, path] : named) {
      if (!path->empty()) {
        written.push_back({option, *path});
      }
    }
    return written;
  }
  // A file on standard output must be the only bytes there: the table then
  // goes to standard error.
  bool OnStandardOutput() const {
    const auto written = Written();
    return std::any_of(written.begin(), written.end(),
                       [](const WrittenFile& file) { return NamesStandardOutput(file.path); });
  }
};

struct Options {
  RunOptions run;
  std::vector<Sweep> sweeps;
  std::uint64_t runs = 1'000'000;
  std::uint64_t minErrors = 100;
  unsigned threads = 0;
  Shard shard;
  Outputs outputs;
  bool check = false;  // parse and check everything, count nothing
};

unsigned UsableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool WriteOutput(const std::string& path, std::string_view bytes) {
  return WriteOutputOrSay("veldran-stats", path, bytes);
}

// A plot drawn by gnuplot and written; false when either failed.
bool WritePlot(const std::string& path, const Plot& plot) {
  const PlotFormat format = *PlotFormatOf(path);
  const GnuplotResult drawn = RunGnuplot(GnuplotScript(plot, format));
  if (!drawn.ok) {
    std::fprintf(stderr, "veldran-stats: cannot draw %s: %s\n", path.c_str(), drawn.error.c_str());
    return false;
  }
  if (const auto refusal = PictureRefusal(drawn.image, format)) {
    std::fprintf(stderr, "veldran-stats: cannot draw %s: gnuplot's output is %s; nothing written\n",
                 path.c_str(), refusal->c_str());
    return false;
  }
  return WriteOutput(path, drawn.image);
}

// Every output of a whole result, each whatever became of the others;
// false when one was not written.
bool WriteResult(const StudyResult& result, const Outputs& outputs) {
  bool written = true;
  if (!outputs.jsonPath.empty()) {
    written = WriteOutput(outputs.jsonPath, ResultJson(result, VELDRAN_VERSION)) && written;
  }
  if (!outputs.csvPath.empty()) {
    written = WriteOutput(outputs.csvPath, ResultCsv(result)) && written;
  }
  if (!outputs.plotPath.empty()) {
    written = WritePlot(outputs.plotPath, RatePlot(result, outputs.reference)) && written;
  }
  if (!outputs.carrierPlotPath.empty()) {
    written = WritePlot(outputs.carrierPlotPath, CarrierPlot(result)) && written;
  }
  return written;
}

// What the outputs ask of themselves, of the files read and of the study,
// or nothing wrong.
std::optional<std::string> OutputRefusal(const Outputs& outputs,
                                         const std::vector<ReadFile>& inputs, const Study& study) {
  if (auto shared = SharedTargetRefusal(outputs.Written(), inputs)) {
    return shared;
  }
  for (const std::string* path : {&outputs.plotPath, &outputs.carrierPlotPath}) {
    if (!path->empty() && !PlotFormatOf(*path)) {
      return "a plot is an .svg or a .png file, not " + *path;
    }
  }
  if (outputs.reference && outputs.plotPath.empty()) {
    return std::string("--reference is drawn into --plot: give a --plot");
  }
  if (!outputs.plotPath.empty()) {
    if (auto refusal = RatePlotRefusal(study, outputs.reference)) {
      return refusal;
    }
  }
  if (!outputs.carrierPlotPath.empty()) {
    return CarrierPlotRefusal(study);
  }
  return std::nullopt;
}

// The width of the terminal on fd, or 0 when it is none or says nothing.
int TerminalColumns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The line cut to fit in one row of a terminal that many columns wide, with
// the last column left free so the cursor never wraps (0: not cut).
std::string FittedToTerminal(std::string line, int columns) {
  if (columns > 1 && line.size() >= static_cast<std::size_t>(columns)) {
    line.resize(static_cast<std::size_t>(columns - 1));
  }
  return line;
}

std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llds", whole);
  }
  return text;
}

// The stream the table is printed on. SIGPIPE is ignored, so a reader that
// has gone shows as a failed write (EPIPE): the table stops there, the count
// goes on, the files are written, and the exit status then says the table
// was lost.
class TableStream {
 public:
  explicit TableStream(std::FILE* stream) : stream_(stream) {}

  void Line(const std::string& text) {
    if (error_ == 0 &&
        (std::fprintf(stream_, "%s\n", text.c_str()) < 0 || std::fflush(stream_) != 0)) {
      error_ = errno != 0 ? errno : EIO;
    }
  }
  bool Failed() const { return error_ != 0; }
  // After the files are safe: says what was lost; false when it was.
  bool SayIfFailed() const {
    if (error_ != 0) {
      std::fprintf(stderr, "veldran-stats: cannot write the table to %s: %s\n",
                   stream_ == stdout ? "standard output" : "standard error", std::strerror(error_));
    }
    return error_ == 0;
  }

 private:
  std::FILE* stream_;
  int error_ = 0;
};

// The table and where it is printed.
struct PrintedTable : ResultTable {
  PrintedTable(const Study& study, TableStream& to) : ResultTable(study), stream(to) {}
  TableStream& stream;
};

// Prints each point's row as it finishes and, when standard error is a
// terminal, keeps one progress line there.
class TableListener : public StudyListener {
 public:
  TableListener(const PrintedTable& table, bool showProgress)
      : table_(table), showProgress_(showProgress) {}

  void PointFinished(std::size_t /*point*/, const PointResult& result, double seconds) override {
    ClearProgress();
    table_.stream.Line(table_.Row(result, seconds));
  }

  void Progress(const StudyProgress& progress) override {
    if (!showProgress_) {
      return;
    }
    char line[256];
    std::snprintf(
        line, sizeof line, "point %zu of %zu: %llu runs, %llu errors; %.0f runs/s; %s left",
        progress.point + 1, progress.pointCount, static_cast<unsigned long long>(progress.runs),
        static_cast<unsigned long long>(progress.errors), progress.runsPerSecond,
        Duration(progress.secondsLeft).c_str());
    // A line as wide as the terminal or wider wraps, and the next \r and
    // erase would clear only its last row: it is cut to one column less.
    const std::string shown = FittedToTerminal(line, TerminalColumns(STDERR_FILENO));
    std::fprintf(stderr, "\r\033[K%s", shown.c_str());
    std::fflush(stderr);
    shown_ = true;
  }

  void ClearProgress() {
    if (shown_) {
      std::fprintf(stderr, "\r\033[K");
      std::fflush(stderr);
      shown_ = false;
    }
  }

 private:
  const PrintedTable& table_;
  bool showProgress_;
  bool shown_ = false;
};

std::optional<std::string> RefusedCombination(const Options& options, const Study& study) {
  if (!options.shard.Whole()) {
    const Outputs& outputs = options.outputs;
    if (outputs.jsonPath.empty()) {
      return "--shard needs --json: a shard's counts are written there, to be merged";
    }
    if (!outputs.csvPath.empty() || !outputs.plotPath.empty() || !outputs.carrierPlotPath.empty() ||
        outputs.reference) {
      return "--shard writes only --json; merge the shards for the other outputs";
    }
  }
  if (auto repeated = RepeatedSweep(options.sweeps)) {
    return repeated;
  }
  std::vector<ReadFile> inputs;
  if (!options.run.SettingsFromCommandLine()) {
    inputs.push_back({options.run.settingsPath, "the settings file read"});
  }
  return OutputRefusal(options.outputs, inputs, study);
}

void PrintRefusal(const std::string& refusal) {
  std::fprintf(stderr, "veldran-stats: %s\n", refusal.c_str());
}

int RunStudyCommand(const Options& options) {
  const auto loaded = LoadRunSettings(options.run);
  if (const auto* refusal = std::get_if<std::vector<std::string>>(&loaded)) {
    PrintRefusalReason("veldran-stats", *refusal);
    return ExitUsage;
  }
  Study study;
  study.base = std::get<Settings>(loaded);
  for (const SettingAssignment& set : options.run.sets) {
    study.setTexts.push_back(std::string(set.rule->name) + "=" + std::to_string(set.value));
  }
  study.sweeps = options.sweeps;
  study.runs = options.runs;
  study.minErrors = options.minErrors;
  study.seed = options.run.seed.value_or(1);
  const unsigned threads = options.threads > 0 ? options.threads : UsableCores();
  if (auto refusal = RefusedCombination(options, study)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }

  TableStream out(options.outputs.OnStandardOutput() ? stderr : stdout);
  char heading[256];
  std::snprintf(heading, sizeof heading,
                "seed %llu: %zu points, up to %llu runs each, min-errors %llu, %u threads",
                static_cast<unsigned long long>(study.seed), study.PointCount(),
                static_cast<unsigned long long>(study.runs),
                static_cast<unsigned long long>(study.minErrors), threads);
  std::string first = heading;
  if (!options.shard.Whole()) {
    first += "; shard " + std::to_string(options.shard.index) + " of " +
             std::to_string(options.shard.count) + ", its share only";
  }
  out.Line(first);
  if (options.check) {
    out.Line("checked: nothing counted, no file written");
    return out.SayIfFailed() ? ExitDone : ExitNotWritten;
  }
  const PrintedTable table(study, out);
  out.Line(table.Header());

  CatchFirstInterrupt();
  TableListener listener(table, isatty(STDERR_FILENO) == 1);
  const StudyRun run = RunStudy(study, options.shard, threads, interruptRequested, listener);
  listener.ClearProgress();

  std::uint64_t runs = 0;
  for (std::size_t p = 0; p < run.result.points.size(); ++p) {
    const PointResult& point = run.result.points[p];
    runs += point.tally.Runs();
    if (!point.tally.Finished()) {
      out.Line(table.Row(point, run.pointSeconds[p]));
    }
  }
  char summary[256];
  std::snprintf(summary, sizeof summary, "%llu runs in %.2f s: %.0f runs/s on %u threads%s",
                static_cast<unsigned long long>(runs), run.seconds,
                run.seconds > 0 ? static_cast<double>(runs) / run.seconds : 0.0, threads,
                run.interrupted ? "; interrupted, the result is partial" : "");
  out.Line(summary);

  const bool written = options.shard.Whole() ? WriteResult(run.result, options.outputs)
                                             : WriteOutput(options.outputs.jsonPath,
                                                           ShardJson(run.result, VELDRAN_VERSION));
  if (!out.SayIfFailed() || !written) {
    return ExitNotWritten;
  }
  return run.interrupted ? ExitInterrupted : ExitDone;
}

// A part's text, or why it cannot be read in the system's words (No such
// file or directory, Permission denied, Is a directory).
std::variant<std::string, int> ReadPart(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno;
  }
  std::string text;
  struct stat found {};
  int error = fstat(fd, &found) != 0 ? errno : S_ISDIR(found.st_mode) ? EISDIR : 0;
  char buffer[64 * 1024];
  while (error == 0) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      error = errno;
    } else if (count == 0) {
      break;
    } else {
      text.append(buffer, static_cast<std::size_t>(count));
    }
  }
  close(fd);
  if (error != 0) {
    return error;
  }
  return text;
}

int MergeCommand(const std::vector<std::string>& partPaths, const Outputs& outputs) {
  std::vector<ShardFile> files;
  for (const std::string& path : partPaths) {
    auto text = ReadPart(path);
    if (const int* error = std::get_if<int>(&text)) {
      std::fprintf(stderr, "veldran-stats: cannot read %s: %s\n", path.c_str(),
                   std::strerror(*error));
      return ExitUsage;
    }
    files.push_back({path, std::get<std::string>(std::move(text))});
  }
  auto merged = MergeShards(files, VELDRAN_VERSION);
  if (auto* refusal = std::get_if<std::string>(&merged)) {
    std::fprintf(stderr, "veldran-stats: merge refused: %s\n", refusal->c_str());
    return ExitUsage;
  }
  const StudyResult& result = std::get<StudyResult>(merged);
  std::vector<ReadFile> inputs;
  for (const std::string& path : partPaths) {
    inputs.push_back({path, "a part merged"});
  }
  if (auto refusal = OutputRefusal(outputs, inputs, result.study)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  TableStream out(outputs.OnStandardOutput() ? stderr : stdout);
  const ResultTable table(result.study);
  out.Line("seed " + std::to_string(result.study.seed) + ": " +
           std::to_string(result.study.PointCount()) + " points merged from " +
           std::to_string(files.size()) + " shards");
  out.Line(table.Header());
  for (const PointResult& point : result.points) {
    out.Line(table.Row(point, std::nullopt));
  }
  if (result.Partial()) {
    out.Line("a shard was interrupted: the result is partial");
  }
  // The files are written whatever the table came to; a file or the table
  // lost (1) says more than a partial result (3).
  const bool written = WriteResult(result, outputs);
  if (!out.SayIfFailed() || !written) {
    return ExitNotWritten;
  }
  return result.Partial() ? ExitPartialMerge : ExitDone;
}

// A count option read as strictly as a seed: decimal digits only.
template <typename Number>
void AddCountOption(CLI::App& app, const std::string& name, Number& value, std::uint64_t least,
                    const std::string& description) {
  app.add_option_function<std::string>(
         name,
         [&value, name, least](const std::string& text) {
           const std::uint64_t parsed = ParseSeed(name, text);
           if (parsed < least) {
             throw CLI::ValidationError(name,
                                        "must be at least " + std::to_string(least) + ": " + text);
           }
           if (parsed > std::numeric_limits<Number>::max()) {
             throw CLI::ValidationError(
                 name, "must be at most " + std::to_string(std::numeric_limits<Number>::max()) +
                           ": " + text);
           }
           value = static_cast<Number>(parsed);
         },
         description)
      ->type_name("N");
}

void AddOutputOptions(CLI::App& app, Outputs& outputs) {
  AddFileOption(app, "--csv", outputs.csvPath,
                "Write one line per point to this CSV file (- for standard output)");
  AddFileOption(app, "--json", outputs.jsonPath,
                "Write everything to this JSON file (a shard: its counts, to be merged)");
  AddFileOption(app, "--plot", outputs.plotPath,
                "Draw the error rate against the first swept setting into this .svg or .png "
                "(with gnuplot)");
  AddFileOption(app, "--plot-carriers", outputs.carrierPlotPath,
                "Draw the error rate against the harmonic, one curve a point (at most 12)");
  app.add_flag("--reference", outputs.reference,
               "Add to --plot the textbook rate of M-DPSK in Gaussian noise at the same Es/N0 "
               "(NoiseLevel swept first)");
}

const char* const StudyFooter = R"(
Also: veldran-stats merge PART.json... [--csv FILE] [--json FILE] [--plot FILE]
                          [--plot-carriers FILE] [--reference]

Each point of the grid runs the same run as veldran-snapshot, without the
picture, and counts the decisions of frames 2 to 4 on the carriers that
transmit. Runs go in blocks of 1024 in index order; a point stops after the
first block at which its error marks reach --min-errors (0: never). Every
output file is the same, byte for byte, for any --threads and any --shard
split merged again; the runs a second appear in the table only.

Seeds: run i (from 0) of every point has the seed
  x = seed * 0x9E3779B97F4A7C15 + i + 1 (mod 2^64), passed through
  SplitMix64's output mixer,
where seed is --seed (default 1), so all points share their random runs.
The JSON lists, per point, the first ten runs with an error mark and their
seeds. To picture one of them:
  veldran-snapshot --seed S --set PhaseMode=... (the point's seven settings)
The JSON gives that command in full ("replay").

Across machines: run shard I of N with --shard I/N --json PART_I.json, then
  veldran-stats merge PART_1.json ... PART_N.json [--csv F] [--json F] ...
which writes what one process would have written.

Plots are drawn by gnuplot (Debian package gnuplot-nox); without it a plot
is not written (exit 1) and the other files are.

Ctrl-C stops at the next block and writes what was counted, marked partial;
a second Ctrl-C ends at once.
Exit codes: 0 done, 1 a file or the table not written (or gnuplot missing),
2 usage or settings, 3 a merge whose result is partial (its files written),
130 interrupted, 201 range check.)";

int Main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "merge") {
    CLI::App app{
        "Adds up the --shard results of one study and writes every output as one "
        "process would have.",
        "veldran-stats merge"};
    std::vector<std::string> parts;
    Outputs outputs;
    app.add_option("parts", parts, "The shards' JSON files")->required()->type_name("PART.json");
    AddOutputOptions(app, outputs);
    if (const auto exitCode = ParseCommandLine(app, argc - 1, argv + 1)) {
      return *exitCode;
    }
    return MergeCommand(parts, outputs);
  }

  Options options;
  CLI::App app{
      "Counts how often the veldran receiver errs, over many runs of every point of a "
      "grid of settings.",
      "veldran-stats"};
  app.footer(StudyFooter);
  app.set_version_flag("--version", std::string("veldran-stats ") + VELDRAN_VERSION);
  AddSettingsOptions(app, options.run);
  app.add_option_function<std::vector<std::string>>(
         "--sweep",
         [&options](const std::vector<std::string>& texts) {
           for (const std::string& text : texts) {
             auto parsed = ParseSweep(text);
             if (auto* message = std::get_if<std::string>(&parsed)) {
               throw CLI::ValidationError("--sweep", *message);
             }
             options.sweeps.push_back(std::get<Sweep>(std::move(parsed)));
           }
         },
         "Run one setting through a list (2,4,8) or a range (0:99:3); several make a grid, the "
         "first varying fastest")
      ->type_name("NAME=LIST")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  AddSeedOption(app, options.run);
  AddCountOption(app, "--runs", options.runs, 1, "The most runs a point takes (default 1000000)");
  AddCountOption(app, "--min-errors", options.minErrors, 0,
                 "Stop a point once this many error marks are counted (default 100; 0: off)");
  AddCountOption(app, "--threads", options.threads, 1,
                 "Threads to count with (default: the cores this process may use)");
  app.add_option_function<std::string>(
         "--shard",
         [&options](const std::string& text) {
           auto parsed = ParseShard(text);
           if (auto* message = std::get_if<std::string>(&parsed)) {
             throw CLI::ValidationError("--shard", *message);
           }
           options.shard = std::get<Shard>(parsed);
         },
         "Count only shard I of N of every point's blocks, for merge")
      ->type_name("I/N");
  AddOutputOptions(app, options.outputs);
  app.add_flag("--check", options.check,
               "Check the command line and the settings, print the grid's size and exit without "
               "counting (exit 0 when all is sound)");
  if (const auto exitCode = ParseCommandLine(app, argc, argv)) {
    return *exitCode;
  }
  return RunStudyCommand(options);
}

}  // namespace

}  // namespace veldran

int main(int argc, char** argv) {
  veldran::FillClosedStandardStreams();
  // A reader of the table that goes away must not take the counted runs
  // with it: writes to it fail instead, and the files are still written.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return veldran::Main(argc, argv);
  } catch (const veldran::RangeViolation& violation) {
    std::fprintf(stderr, "%s\n", veldran::RunTimeErrorReport(violation).c_str());
    return veldran::RangeViolationExitCode;
  }
}
