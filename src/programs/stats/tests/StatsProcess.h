#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

namespace veldran::stats_test {

// How veldran-stats ended and what it printed.
using Outcome = Ending;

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

// A fresh directory holding the sample settings file as VELDRAN.txt, removed
// with everything in it at the end.
class StatsDirectory : public TempFolder {
 public:
  StatsDirectory();
  // The names of the files in it, sorted.
  std::vector<std::string> Files() const;
};

}  // namespace veldran::stats_test
