#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanes/LaneWidth.h"
#include "options/RunOptions.h"
#include "stats/StatsOutputs.h"
#include "study/StudyArguments.h"

namespace veldran {

// What the command line of a study asks for: the study's arguments as
// given, checked by the study engine when the study is built.
struct StatsOptions {
  RunOptions run;
  std::vector<std::string> sweeps;  // NAME=LIST
  std::optional<std::string> runs;
  std::optional<std::string> minErrors;
  std::optional<std::string> threads;  // none: the cores this process may use
  std::optional<std::string> shard;
  bool explain = false;  // count the chain of five models
  std::optional<std::string> explainAt;
  Outputs outputs;
  bool check = false;  // parse and check everything, count nothing
  // --checkpoint SECONDS: the count so far kept that often in a file of its
  // own (0: none), --checkpoint-file or beside --json.
  double checkpointSeconds = 0;
  std::string checkpointPath;
  std::string resumePath;  // --resume PART.json: the counts to go on from
};

// The file the checkpoints go to: --checkpoint-file, or the --json target's
// path with ".checkpoint" after it; empty without --checkpoint.
std::string CheckpointFileOf(const StatsOptions& options);

// What the command line of "veldran-stats merge" asks for.
struct MergeOptions {
  std::vector<std::string> parts;
  Outputs outputs;
};

// The command line of a study read into the options, with its help. Returns
// the exit code when the program is to end at once: 0 after --help or
// --version, 2 after a usage error (said on standard error).
std::optional<int> ParseStudyCommandLine(int argc, char** argv, StatsOptions& options);

// The same for "merge ...", argv[0] being "merge".
std::optional<int> ParseMergeCommandLine(int argc, char** argv, MergeOptions& options);

// The study the options describe around the settings file's base point
// (none when the seven --set give every setting), within the memory this
// process may take; or what is wrong with it.
std::variant<StudyRequest, std::string> StudyOf(const StatsOptions& options,
                                                const std::optional<Settings>& fileSettings);

// The threads to count with: as asked, or when not asked (0) the cores this
// process may use.
unsigned ThreadsToUse(unsigned asked);

// The lanes the runs go through, from the value of VELDRAN_LANES (a testing
// aid: "scalar", "2", "4" or "8", no wider than the processor runs); unset
// or empty, the widest. Or a message that names the variable.
std::variant<LaneWidth, std::string> LanesToUse(const char* asked);

// Options that do not go together, or outputs the study cannot have; or
// nothing wrong.
std::optional<std::string> RefusedCombination(const StatsOptions& options,
                                              const StudyRequest& request);

}  // namespace veldran
