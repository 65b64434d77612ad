/*
 * Reads the command lines of a study and of a merge into option structs, then turns a study's
 * options into a request and checks that they go together. Parsing leaves the study arguments as
 * text or unset, and StudyOf hands them to BuildStudy, which gives back a request or a message.
 * RefusedCombination needs that request, since it looks at the shard and the study, so the calls
 * go in that order. Problems met while parsing are thrown as CLI::ValidationError; later ones come
 * back as text for the caller to show.
 */
#include "stats/StatsOptions.h"

#include <sched.h>
#include <sys/stat.h>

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
  // The callback keeps a reference to the optional, which must outlive the parse. The text is
  // stored as typed, so an option not given stays nullopt and can be told from one given as 0.
  app.add_option_function<std::string>(
         name, [&value](const std::string& text) { value = text; }, description)
      ->type_name(typeName);
}

// Both command lines call this, so a study and a merge take the same output options. Whether the
// options fit together is left to OutputRefusal, since one may stand before another it depends on.
void AddOutputOptions(CLI::App& app, Outputs& outputs) {
  AddFileOption(app, "--csv", outputs.csvPath,
                "Write one line per point to this CSV file (- for standard output)");
  AddFileOption(app, "--csv-long", outputs.csvLongPath,
                "Write one line per point, carrier and frame to this CSV file: a tidy table (a "
                "cell has at most one decision a run, so its plain interval needs no design "
                "effect); with --explain also a line per point and step");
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
           if (axis == "setting") {
             outputs.rate.axis = RateAxis::Setting;
           } else if (axis == "esn0") {
             outputs.rate.axis = RateAxis::EsN0;
           } else if (axis == "ebn0") {
             outputs.rate.axis = RateAxis::EbN0;
           } else {
             throw CLI::ValidationError("--x-axis", "setting, esn0 or ebn0, not " + axis);
           }
         },
         "What --plot draws the rate against: setting (the first swept setting, the default), "
         "esn0 or ebn0 (Es/N0 or Eb/N0 in dB of a full window; NoiseLevel swept first)")
      ->type_name("AXIS");
}

// Seconds as a person gives them: decimal digits, perhaps with a fraction
// (600, 0.5); more than none, and at most a year.
double ParseSeconds(const std::string& option, const std::string& text) {
  // Splits at the first point: 0.5 gives 0 and 5. Without a point, substr takes the whole text and
  // the fraction becomes a 1 that only has to pass the digit test, as the value is read from the
  // full text below.
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "1" : text.substr(point + 1);
  const auto digits = [](const std::string& part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
  };
  // Digits alone refuse 5., .5, -1 and 1.2.3 (its fraction is 2.3), and also forms std::stod would
  // take, such as 1e3 or inf. Nine digits suffice for the whole part, because the limit below, 366
  // * 24 * 3600 = 31622400, has eight.
  if (!digits(whole) || !digits(fraction) || whole.size() > 9) {
    throw CLI::ValidationError(option, "not a number of seconds (such as 600 or 0.5): " + text);
  }
  const double seconds = std::stod(text);
  // Zero passes the digit test and must be refused here, since checkpointSeconds == 0 means that
  // no checkpoint was asked for.
  if (seconds <= 0 || seconds > 366 * 24 * 3600) {
    throw CLI::ValidationError(option, "must be more than 0 and at most a year: " + text);
  }
  return seconds;
}

void AddCheckpointOptions(CLI::App& app, StatsOptions& options) {
  app.add_option_function<std::string>(
         "--checkpoint",
         [&options](const std::string& text) {
           options.checkpointSeconds = ParseSeconds("--checkpoint", text);
         },
         "Keep the count so far every SECONDS in a checkpoint file, for --resume: a kill of any "
         "kind then loses no more; removed once the study is complete and written")
      ->type_name("SECONDS");
  AddFileOption(app, "--checkpoint-file", options.checkpointPath,
                "The checkpoint file (default: the --json file's name with .checkpoint after it)");
  AddFileOption(app, "--resume", options.resumePath,
                "Go on from the counts of this file (a checkpoint, a partial or complete --json "
                "result, or a --shard part of the same shard) and count only the blocks it lacks");
}

std::string StudyFooter() {
  // Two raw literals with the default seed between them: the first ends after "(default " and the
  // second starts with the closing parenthesis. A closing parenthesis directly before a double
  // quote ends such a literal, so an edit must keep that pair out of the text.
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
with --noise and --detector of a variant; the JSON gives that command in
full ("replay").

Es/N0 and Eb/N0 are those of a full window: the signal's energy over the
42-sample analysis window (WindowStart 1 to 29) against the noise's in it.
A transmitted symbol lasts 70 samples and so has 2.22 dB more energy than
the window sees. Eb/N0 = Es/N0 - 10 log10(log2 M).

Intervals: the plots' bars and the files' cluster intervals take each
run's 36 decisions, which share its noise, as one cluster (a design
effect); the plain Wilson interval beside it in the files takes them as
independent. A --csv-long cell has at most one decision a run, so its plain
interval needs no design effect.

Models: --noise and --detector count a variant of the modem's model (the
settings file stays as it is); --explain counts every run under five
models at once, from the textbook (gaussian noise, ideal detector) through
shape (centred), mean (spec noise) and rounding (exact-sectors) to the
modem's own (spec), each step's rate with its interval, its ratio to the
step before with a paired interval and, where NoiseLevel is swept, its
loss in dB at --explain-at RATE.

Across machines: run shard I of N with --shard I/N --json PART_I.json, then
  veldran-stats merge PART_1.json ... PART_N.json [--csv F] [--json F] ...
which writes what one process would have written.

A whole result written before gives its outputs again without counting:
  veldran-stats merge RESULT.json [--csv F] [--plot F] ...

Every output is checked before anything is counted (--check does the same):
a folder, a file that cannot be replaced, a missing folder or gnuplot
(Debian package gnuplot-nox) for a plot is refused at once (exit 2).

Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGUSR1 stop at the next block and
write what was counted, marked partial, ending with 128 + the signal (130,
143, 129, 138); a second signal ends at once, leaving no temporary file.
--checkpoint SECONDS keeps the count so far in a file of its own that often
(beside --json as JSON.checkpoint, or --checkpoint-file), written at a stop
too and removed once the study is complete and written: a kill of any kind
loses no more. --resume FILE (a checkpoint, a partial or complete --json, or
a part of the same shard) goes on from its counts, counting only the blocks
they lack: the files are those of a count never stopped.
Exit codes: 0 done, 1 a file or the table not written, 2 usage, settings,
an output that cannot be written or a part refused, 3 a merge whose result
is partial (its files written), 128 + the signal that stopped the count,
201 range check.)";
}

}  // namespace

std::optional<int> ParseMergeCommandLine(int argc, char** argv, MergeOptions& options) {
  CLI::App app{
      "Adds up the --shard results of one study and writes every output as one "
      "process would have.",
      "veldran-stats merge"};
  app.add_option("PART.json", options.parts,
                 "The shards' JSON files, one or more; or one whole --json result alone, whose "
                 "outputs are then written again without counting")
      ->required()
      ->type_name("PART.json");
  AddOutputOptions(app, options.outputs);
  return ParseCommandLine(app, argc, argv);
}

// The callbacks write straight into the options during the ParseCommandLine call, so an option has
// to be registered before it. Defaults such as DefaultRuns appear here only as help text: a study
// argument not given stays unset and is passed on that way.
std::optional<int> ParseStudyCommandLine(int argc, char** argv, StatsOptions& options) {
  CLI::App app{
      "Counts how often the veldran receiver errs, over many runs of every point of a "
      "grid of settings.",
      "veldran-stats"};
  app.footer(StudyFooter());
  app.set_version_flag("--version", std::string("veldran-stats ") + VELDRAN_VERSION);
  AddSettingsOptions(app, options.run);
  // Each --sweep takes exactly one value, and repeats are gathered in order, which matters because
  // the first varies fastest. No delimiter is set, so the commas of 2,4,8 stay inside the value.
  // Without expected(1), a CLI11 vector option would also take the words after it.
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
  AddModelOptions(app, options.run);
  app.add_flag("--explain", options.explain,
               "Count every run under five models at once, the chain from the textbook (Gaussian "
               "noise, ideal detector) through shape, mean and rounding to the modem's own (spec), "
               "and give each step's rate, its ratio to the step before with a paired interval "
               "and, where NoiseLevel is swept, its loss in dB; the last step is the plain count");
  AddStudyOption(app, "--explain-at", options.explainAt,
                 "The symbol error rate at which --explain gives each step's loss in dB: the "
                 "Es/N0 at which the step reaches it less the textbook step's (default 0.01)",
                 "RATE");
  AddOutputOptions(app, options.outputs);
  AddCheckpointOptions(app, options);
  app.add_flag("--check", options.check,
               "Check the command line and the settings, print the grid's size and exit without "
               "counting (exit 0 when all is sound)");
  return ParseCommandLine(app, argc, argv);
}

std::variant<StudyRequest, std::string> StudyOf(const StatsOptions& options,
                                                const std::optional<Settings>& fileSettings) {
  // Asked first, so that a refusal over memory ends the work before a study is built; the limit
  // found goes into the arguments below.
  const MemoryLimitFound memory = FindMemoryLimit();
  if (!memory.refusal.empty()) {
    return memory.refusal;
  }
  StudyArguments arguments;
  arguments.base = fileSettings;
  // These values are parsed already and are written back as text: PhaseMode with the value 8
  // becomes PhaseMode=8. Each assignment's rule is dereferenced, so it must not be null.
  for (const SettingAssignment& set : options.run.sets) {
    arguments.sets.push_back(std::string(set.rule->name) + "=" + std::to_string(set.value));
  }
  arguments.sweeps = options.sweeps;
  arguments.runs = options.runs;
  arguments.minErrors = options.minErrors;
  // Tests whether a seed was given, not its value, so a seed of 0 is passed on like any other.
  if (options.run.seed) {
    arguments.seed = std::to_string(*options.run.seed);
  }
  arguments.shard = options.shard;
  arguments.threads = options.threads;
  // An unset argument stands for Spec, the modem's own model, so only a variant is named; the
  // detector below follows the same rule.
  if (options.run.variant.noise != NoiseModel::Spec) {
    arguments.noise = std::string(NameOf(options.run.variant.noise));
  }
  if (options.run.variant.detector != DetectorModel::Spec) {
    arguments.detector = std::string(NameOf(options.run.variant.detector));
  }
  arguments.explain = options.explain;
  arguments.explainAt = options.explainAt;
  arguments.memoryLimit = memory.limit;
  return BuildStudy(arguments);
}

unsigned ThreadsToUse(unsigned asked) {
  if (asked > 0) {
    return asked;
  }
  cpu_set_t cores;
  // Counts the cores this process may run on, not those of the machine: pinned to 4 cores of 16,
  // it gives 4. The call fails if the kernel's mask is larger than cpu_set_t, and the library's
  // count then serves instead.
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  // hardware_concurrency may return 0 when the number is unknown; the max keeps the result at 1 or
  // more.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string CheckpointFileOf(const StatsOptions& options) {
  if (options.checkpointSeconds == 0) {
    return {};
  }
  // The suffix follows the whole path, so out.json gives out.json.checkpoint. With both paths
  // empty this would be .checkpoint alone, which CheckpointRefusal rules out before it calls here.
  return options.checkpointPath.empty() ? options.outputs.jsonPath + ".checkpoint"
                                        : options.checkpointPath;
}

namespace {

// A path that leads to a file, or to nothing yet, rather than to a device,
// a pipe, a socket or one of our descriptors.
bool LeadsToAFile(const std::string& path) {
  // A path where nothing is found passes, as the file can still be created. Whatever is found must
  // be a regular file, so a folder fails as a device does, and a descriptor is refused whatever it
  // leads to.
  const OutputTarget target = FindOutputTarget(path);
  return !target.descriptor && (!target.found || S_ISREG(target.found->st_mode));
}

// The checkpoint is a file of the program's own, replaced at every
// checkpoint and removed at the end: it shares no file with an output or
// the settings, and it is never a device, which removing would take away.
// It may be the part resumed, read whole before the first checkpoint.
std::optional<std::string> CheckpointRefusal(const StatsOptions& options,
                                             const std::vector<ReadFile>& inputs) {
  // Without an interval there are no checkpoints and a --checkpoint-file would do nothing, so it
  // is refused rather than ignored.
  if (options.checkpointSeconds == 0) {
    if (!options.checkpointPath.empty()) {
      return std::string("--checkpoint-file needs --checkpoint SECONDS");
    }
    return std::nullopt;
  }
  const Outputs& outputs = options.outputs;
  // These tests concern only the name derived from --json: beside /dev/null it would be
  // /dev/null.checkpoint. With a --checkpoint-file, --json may be a device or absent.
  if (options.checkpointPath.empty()) {
    if (outputs.jsonPath.empty()) {
      return std::string(
          "--checkpoint needs --json, beside which its file goes, or a --checkpoint-file");
    }
    if (!LeadsToAFile(outputs.jsonPath)) {
      return "--checkpoint: --json " + outputs.jsonPath +
             " is no file to keep a checkpoint beside; give a --checkpoint-file";
    }
  }
  const std::string path = CheckpointFileOf(options);
  const std::string option = options.checkpointPath.empty() ? "--checkpoint" : "--checkpoint-file";
  if (!LeadsToAFile(path)) {
    return option + " " + path +
           ": a checkpoint is a file of its own, replaced and at the end removed, not a device, "
           "pipe, socket or descriptor";
  }
  // The checkpoint joins the other outputs for this check, so that --json a.json with
  // --checkpoint-file a.json is caught before either is written.
  std::vector<WrittenFile> written = outputs.Written();
  written.push_back({option, path});
  if (auto shared = SharedTargetRefusal(written, inputs)) {
    return shared;
  }
  if (const std::string reason = OutputFileRefusal(path); !reason.empty()) {
    return "cannot write the checkpoint " + path + ": " + reason;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RefusedCombination(const StatsOptions& options,
                                              const StudyRequest& request) {
  // WriteResult returns after the --json of a shard, so any other output asked for would be
  // missing without a word. --reference and an axis in decibels are refused too, because they only
  // shape outputs that a shard does not write.
  if (!request.shard.Whole()) {
    const Outputs& outputs = options.outputs;
    if (outputs.jsonPath.empty()) {
      return "--shard needs --json: a shard's counts are written there, to be merged";
    }
    if (!outputs.csvPath.empty() || !outputs.csvLongPath.empty() || !outputs.plotPath.empty() ||
        !outputs.carrierPlotPath.empty() || outputs.rate.reference || outputs.rate.InDecibels()) {
      return "--shard writes only --json; merge the shards for the other outputs";
    }
  }
  // The order of the pushes matters. CheckpointRefusal sees the settings file alone, so --resume
  // c.json with --checkpoint-file c.json passes it, and a resumed study can keep its checkpoint in
  // the same file. The part joins the inputs only afterwards, so that OutputRefusal can hold the
  // outputs against it; pushed earlier, it would make that pairing a refusal.
  std::vector<ReadFile> inputs;
  if (!options.run.SettingsFromCommandLine()) {
    inputs.push_back({options.run.settingsPath, "the settings file read",
                      options.run.settingsPath == StandardInputPath});
  }
  if (auto refusal = CheckpointRefusal(options, inputs)) {
    return refusal;
  }
  if (!options.resumePath.empty()) {
    inputs.push_back({options.resumePath, "the part resumed"});
  }
  return OutputRefusal(options.outputs, inputs, request.study);
}

std::variant<LaneWidth, std::string> LanesToUse(const char* asked) {
  // The null test has to come first, as the second one reads a character; getenv gives null for an
  // unset variable.
  if (asked == nullptr || *asked == '\0') {
    return WidestLanes();
  }
  const std::optional<LaneWidth> width = ParseLaneWidth(asked);
  if (!width) {
    return std::string("VELDRAN_LANES=") + asked + ": must be scalar, 2, 4 or 8";
  }
  // A width the processor lacks is refused rather than narrowed, so asking for 8 never runs
  // quietly with 4. The message names the widest that can be had.
  if (!ProcessorRuns(*width)) {
    return std::string("VELDRAN_LANES=") + asked + ": this processor runs lanes of " +
           std::string(NameOf(WidestLanes())) + " at the most";
  }
  return *width;
}

}  // namespace veldran
