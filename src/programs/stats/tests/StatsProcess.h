#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/TempFolder.h"

namespace veldran::stats_test {

// How a process ended and what it printed.
struct Outcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;     // the signal that ended it, if any
  bool timedOut = false;
  std::string out;
  std::string err;
};

// A built program running in a directory of the test, with its standard
// output and error on pipes and its input on /dev/null.
class ChildProcess {
 public:
  // `environment` holds NAME=VALUE entries that replace or join ours.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& directory,
               const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads standard output until it holds `text`; false when the time is up
  // or the output ended first.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout);
  // Bytes written to standard output that nobody has read yet.
  int UnreadOutput() const;
  void Signal(int signal) const;
  // Collects the rest of the output and waits for the end; kills the process
  // at the timeout.
  Outcome Finish(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  Outcome outcome_;
};

// veldran-stats run to its end.
Outcome RunStats(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A fresh directory holding the sample settings file as VELDRAN.txt, removed
// with everything in it at the end.
class StatsDirectory : public TempFolder {
 public:
  StatsDirectory();
  // The names of the files in it, sorted.
  std::vector<std::string> Files() const;
};

}  // namespace veldran::stats_test
