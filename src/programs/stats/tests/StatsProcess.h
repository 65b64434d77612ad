#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

namespace veldran::stats_test {

// How veldran-stats ended and what it printed.
using Outcome = Ending;

// The arguments, then more.
inline std::vector<std::string> Joined(std::vector<std::string> words,
                                       const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// veldran-stats run to its end in the directory, with standard input on
// /dev/null and our environment with `environment`'s NAME=VALUE entries in
// place; killed at the timeout.
Outcome RunStats(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A built program started as veldran-stats is: in the directory, with our
// environment.
Launch StatsLaunch(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory,
                   const std::vector<std::string>& environment = {});

// A study far longer than any test (two points of 10^9 runs each, no stop
// rule, on two threads, into stats.json and stats.csv), sent `signal` once
// it has counted for a moment; how it ended.
Outcome StoppedLongStudy(const std::filesystem::path& directory, int signal);

// The rows of a CSV text, split at its commas (no field of ours holds one;
// a line that ends in one ends in an empty field), and a column's place in
// the header (its size when it is not there).
std::vector<std::vector<std::string>> CsvRows(const std::string& text);
std::size_t ColumnOf(const std::vector<std::string>& header, const std::string& name);

// The values of the run a replay command names ("veldran-snapshot --seed S
// --set ..."), as veldran-snapshot writes them in the directory; and a
// run's error marks of frames 2 to 4 on the carrier of harmonic k.
nlohmann::json ReplayedRun(const std::string& command, const std::filesystem::path& directory);
std::uint64_t MarksOn(const nlohmann::json& values, int harmonic);

// A fresh directory holding the sample settings file as VELDRAN.txt, removed
// with everything in it at the end.
class StatsDirectory : public TempFolder {
 public:
  StatsDirectory();
  // The names of the files in it, sorted.
  std::vector<std::string> Files() const;
};

}  // namespace veldran::stats_test
