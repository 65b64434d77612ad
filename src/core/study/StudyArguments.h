#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/Settings.h"
#include "study/Study.h"

namespace veldran {

// How a front end names the arguments of a study in its messages: a command
// line as veldran-stats does, Python by its keyword arguments.
struct ArgumentNames {
  std::string_view set = "--set";
  std::string_view sweep = "--sweep";
  std::string_view runs = "--runs";
  std::string_view minErrors = "--min-errors";
  std::string_view seed = "--seed";
  std::string_view shard = "--shard";
  std::string_view threads = "--threads";
};

// The memory a process may take, as the platform tells it, and where the
// figure comes from ("MemAvailable", "memory.max of control group /x", the
// variable below).
struct MemoryLimit {
  std::uint64_t bytes = 0;
  std::string source;
};

// The environment variable that sets the memory limit by hand.
inline constexpr std::string_view MemoryLimitVariable = "VELDRAN_MEMORY_LIMIT";

// A study's arguments as veldran-stats takes them, each value as its text; a
// value left out takes its default. A new argument is a field here, a name
// above and a check in BuildStudy.
struct StudyArguments {
  // The settings the --set change: those of a settings file, or a front
  // end's own. None when the seven --set give every setting.
  std::optional<Settings> base;
  std::vector<std::string> sets;    // NAME=VALUE, applied in order
  std::vector<std::string> sweeps;  // NAME=LIST, the first varying fastest
  std::optional<std::string> runs;
  std::optional<std::string> minErrors;
  std::optional<std::string> seed;
  std::optional<std::string> shard;    // I/N; none: the whole study
  std::optional<std::string> threads;  // none: the caller's own choice
  // The memory the process may take, found by the caller; none: no limit
  // is known and no grid is refused for its size.
  std::optional<MemoryLimit> memoryLimit;
  ArgumentNames names;
};

// What the arguments ask for: the study, the share of it to count, and the
// threads to count on (0 when not given).
struct StudyRequest {
  Study study;
  Shard shard;
  unsigned threads = 0;
};

// The study the arguments describe, every value within its bound and the
// grid within the memory limit; or the one message that says what is wrong,
// naming the argument as the front end names it. The same arguments give the
// same study, or the same refusal, through every front end.
std::variant<StudyRequest, std::string> BuildStudy(const StudyArguments& arguments);

// A thread count as a front end is given it: 1 to MostThreads, or the
// message of BuildStudy's check, naming the argument `name`.
std::variant<unsigned, std::string> ParseThreads(std::string_view name, std::string_view text);

// A size as a person reads it: "512 bytes", "31.2 GiB".
std::string SizeText(double bytes);

}  // namespace veldran
