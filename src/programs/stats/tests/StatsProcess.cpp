/*
 * Runs the built programs as child processes in a test's directory and takes apart what they leave
 * there. Every launch goes through StatsLaunch, so a study, an interrupted study and a replay
 * start alike and differ only in program, arguments and environment. Results come back as an exit
 * status with captured output, or as files read from that same directory. The remaining helpers
 * turn CSV text and run values into rows, positions and counts that a test can compare.
 */
#include "StatsProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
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
  // A progress line proves that counting has begun, so the signal does not land during start-up.
  // Without one in 20 seconds the child is killed and that ending is returned.
  if (!stats.AwaitOutput("runs/s\n", std::chrono::seconds(20))) {
    return stats.Kill();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stats.Signal(signal);
  return stats.Wait(std::chrono::seconds(30));
}

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string>& row = rows.emplace_back();
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
      row.push_back(field);
    }
    // getline yields no field after a final comma: "a,b," gives only "a" and "b", so the empty
    // third is added here. An empty line stays a row without fields.
    if (!line.empty() && line.back() == ',') {
      row.emplace_back();
    }
  }
  return rows;
}

std::size_t ColumnOf(const std::vector<std::string>& header, const std::string& name) {
  return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

nlohmann::json ReplayedRun(const std::string& command, const fs::path& directory) {
  std::istringstream words(command);
  // Splits at whitespace alone, without shell quoting; the command must hold at least one word.
  std::vector<std::string> arguments{std::istream_iterator<std::string>(words), {}};
  EXPECT_EQ(arguments.front(), "veldran-snapshot");
  arguments.erase(arguments.begin());
  const Outcome replay =
      RunToEnd(StatsLaunch(SNAPSHOT_EXE, Joined(arguments, {"--json", "run.json"}), directory),
               std::chrono::seconds(20));
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  return nlohmann::json::parse(ReadWholeFile(directory / "run.json"));
}

std::uint64_t MarksOn(const nlohmann::json& values, int harmonic) {
  std::uint64_t marks = 0;
  for (const nlohmann::json& frame : values["frames"]) {
    for (const nlohmann::json& carrier : frame["carriers"]) {
      // Frame 1 is skipped: flags 1, 1, 0, 1 over frames 1 to 4 count as 2.
      marks += frame["frame"] > 1 && carrier["k"] == harmonic && carrier["ErrorFlag"] ? 1 : 0;
    }
  }
  return marks;
}

StatsDirectory::StatsDirectory() : TempFolder("veldran-stats-test") {
  fs::copy_file(SAMPLE_SETTINGS, Path() / "VELDRAN.txt");
}

std::vector<std::string> StatsDirectory::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so sorting makes exact list comparisons possible.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace veldran::stats_test
