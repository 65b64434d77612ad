#include "StatsProcess.h"

#include <algorithm>
#include <thread>

namespace veldran::stats_test {

namespace fs = std::filesystem;

Launch StatsLaunch(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory, const std::vector<std::string>& environment) {
  return {.program = program,
          .arguments = arguments,
          .workDir = directory,
          .environment = EnvironmentWith(environment)};
}

Outcome RunStats(const std::vector<std::string>& arguments, const fs::path& directory,
                 const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
  return RunToEnd(StatsLaunch(STATS_EXE, arguments, directory, environment), timeout);
}

Outcome StoppedLongStudy(const fs::path& directory, int signal) {
  ChildProcess stats(
      StatsLaunch(STATS_EXE,
                  {"--sweep", "PskOrder=2,4", "--runs", "1000000000", "--min-errors", "0",
                   "--threads", "2", "--json", "stats.json", "--csv", "stats.csv"},
                  directory));
  if (!stats.AwaitOutput("runs/s\n", std::chrono::seconds(20))) {
    return stats.Kill();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stats.Signal(signal);
  return stats.Wait(std::chrono::seconds(30));
}

StatsDirectory::StatsDirectory() : TempFolder("veldran-stats-test") {
  fs::copy_file(SAMPLE_SETTINGS, Path() / "VELDRAN.txt");
}

std::vector<std::string> StatsDirectory::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace veldran::stats_test
