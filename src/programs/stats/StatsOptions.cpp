#include "stats/StatsOptions.h"

#include <sched.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <thread>
#include <variant>

#include "host/MemoryLimit.h"

namespace veldran {

namespace {

// An option whose value the study engine checks when the study is built.
void AddStudyOption(CLI::App& app, const std::string& name, std::optional<std::string>& value,
                    const std::string& description, const std::string& typeName = "N") {
  app.add_option_function<std::string>(
         name, [&value](const std::string& text) { value = text; }, description)
      ->type_name(typeName);
}

void AddOutputOptions(CLI::App& app, Outputs& outputs) {
  AddFileOption(app, "--csv", outputs.csvPath,
                "Write one line per point to this CSV file (- for standard output)");
  AddFileOption(app, "--csv-long", outputs.csvLongPath,
                "Write one line per point, carrier and frame to this CSV file: a tidy table");
  AddFileOption(app, "--json", outputs.jsonPath,
                "Write everything to this JSON file (a shard: its counts, to be merged)");
  AddFileOption(app, "--plot", outputs.plotPath,
                "Draw the error rate against the first swept setting into this .svg or .png "
                "(with gnuplot)");
  AddFileOption(app, "--plot-carriers", outputs.carrierPlotPath,
                "Draw the error rate against the harmonic, one curve a point (at most 12)");
  app.add_flag("--reference", outputs.rate.reference,
               "Add the textbook rate of M-DPSK in Gaussian noise at the same Es/N0 to --plot "
               "(NoiseLevel swept first), --csv and --json");
  app.add_option_function<std::string>(
         "--x-axis",
         [&outputs](const std::string& axis) {
           if (axis != "esn0" && axis != "setting") {
             throw CLI::ValidationError("--x-axis", "setting or esn0, not " + axis);
           }
           outputs.rate.esN0Axis = axis == "esn0";
         },
         "What --plot draws the rate against: setting (the first swept setting, the default) or "
         "esn0 (Es/N0 in dB; NoiseLevel swept first)")
      ->type_name("AXIS");
}

std::string StudyFooter() {
  return R"(
Also: veldran-stats merge PART.json... [--csv FILE] [--csv-long FILE] [--json FILE]
                          [--plot FILE] [--plot-carriers FILE] [--reference]
                          [--x-axis AXIS]

Each point of the grid runs the same run as veldran-snapshot, without the
picture, and counts the decisions of frames 2 to 4 on the carriers that
transmit. Runs go in blocks of 1024 in index order; a point stops after the
first block at which its error marks reach --min-errors (0: never). Every
output file is the same, byte for byte, for any --threads and any --shard
split merged again; the runs a second appear in the table only.

Seeds: run i (from 0) of every point has the seed
  x = seed * 0x9E3779B97F4A7C15 + i + 1 (mod 2^64), passed through
  SplitMix64's output mixer,
where seed is --seed (default )" +
         std::to_string(DefaultSeed) + R"(), so all points share their random runs.
The JSON lists, per point, the first ten runs with an error mark and their
seeds (as decimal strings, which no reader of doubles rounds). To picture
one of them:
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
}

}  // namespace

std::optional<int> ParseMergeCommandLine(int argc, char** argv, MergeOptions& options) {
  CLI::App app{
      "Adds up the --shard results of one study and writes every output as one "
      "process would have.",
      "veldran-stats merge"};
  app.add_option("PART.json", options.parts, "The shards' JSON files, one or more")
      ->required()
      ->type_name("PART.json");
  AddOutputOptions(app, options.outputs);
  return ParseCommandLine(app, argc, argv);
}

std::optional<int> ParseStudyCommandLine(int argc, char** argv, StatsOptions& options) {
  CLI::App app{
      "Counts how often the veldran receiver errs, over many runs of every point of a "
      "grid of settings.",
      "veldran-stats"};
  app.footer(StudyFooter());
  app.set_version_flag("--version", std::string("veldran-stats ") + VELDRAN_VERSION);
  AddSettingsOptions(app, options.run);
  app.add_option("--sweep", options.sweeps,
                 "Run one setting through a list (2,4,8) or a range (0:99:3); several make a "
                 "grid, the first varying fastest")
      ->type_name("NAME=LIST")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  AddSeedOption(app, options.run);
  AddStudyOption(app, "--runs", options.runs,
                 "The most runs a point takes (default " + std::to_string(DefaultRuns) +
                     "; at most " + std::to_string(MostRuns) + ")");
  AddStudyOption(app, "--min-errors", options.minErrors,
                 "Stop a point once this many error marks are counted (default " +
                     std::to_string(DefaultMinErrors) + "; 0: off)");
  AddStudyOption(app, "--threads", options.threads,
                 "Threads to count with (default: the cores this process may use); at most " +
                     std::to_string(MostThreads) +
                     ", and no more than the blocks to count are "
                     "started");
  AddStudyOption(app, "--shard", options.shard,
                 "Count only shard I of N of every point's blocks, for merge (N at most " +
                     std::to_string(MostShards) + "; 1/1 is a part too)",
                 "I/N");
  AddOutputOptions(app, options.outputs);
  app.add_flag("--check", options.check,
               "Check the command line and the settings, print the grid's size and exit without "
               "counting (exit 0 when all is sound)");
  return ParseCommandLine(app, argc, argv);
}

std::variant<StudyRequest, std::string> StudyOf(const StatsOptions& options,
                                                const std::optional<Settings>& fileSettings) {
  const MemoryLimitFound memory = FindMemoryLimit();
  if (!memory.refusal.empty()) {
    return memory.refusal;
  }
  StudyArguments arguments;
  arguments.base = fileSettings;
  for (const SettingAssignment& set : options.run.sets) {
    arguments.sets.push_back(std::string(set.rule->name) + "=" + std::to_string(set.value));
  }
  arguments.sweeps = options.sweeps;
  arguments.runs = options.runs;
  arguments.minErrors = options.minErrors;
  if (options.run.seed) {
    arguments.seed = std::to_string(*options.run.seed);
  }
  arguments.shard = options.shard;
  arguments.threads = options.threads;
  arguments.memoryLimit = memory.limit;
  return BuildStudy(arguments);
}

unsigned ThreadsToUse(unsigned asked) {
  if (asked > 0) {
    return asked;
  }
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::string> RefusedCombination(const StatsOptions& options,
                                              const StudyRequest& request) {
  if (!request.shard.Whole()) {
    const Outputs& outputs = options.outputs;
    if (outputs.jsonPath.empty()) {
      return "--shard needs --json: a shard's counts are written there, to be merged";
    }
    if (!outputs.csvPath.empty() || !outputs.csvLongPath.empty() || !outputs.plotPath.empty() ||
        !outputs.carrierPlotPath.empty() || outputs.rate.reference || outputs.rate.esN0Axis) {
      return "--shard writes only --json; merge the shards for the other outputs";
    }
  }
  std::vector<ReadFile> inputs;
  if (!options.run.SettingsFromCommandLine()) {
    inputs.push_back({options.run.settingsPath, "the settings file read"});
  }
  return OutputRefusal(options.outputs, inputs, request.study);
}

std::variant<LaneWidth, std::string> LanesToUse(const char* asked) {
  if (asked == nullptr || *asked == '\0') {
    return WidestLanes();
  }
  const std::optional<LaneWidth> width = ParseLaneWidth(asked);
  if (!width) {
    return std::string("VELDRAN_LANES=") + asked + ": must be scalar, 2, 4 or 8";
  }
  if (!ProcessorRuns(*width)) {
    return std::string("VELDRAN_LANES=") + asked + ": this processor runs lanes of " +
           std::string(NameOf(WidestLanes())) + " at the most";
  }
  return *width;
}

}  // namespace veldran
