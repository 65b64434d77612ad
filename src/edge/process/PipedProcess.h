#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldran {

// How a child process is run.
struct ProcessInvocation {
  // The program, looked up on the PATH, and its arguments.
  std::vector<std::string> arguments;
  std::chrono::milliseconds timeLimit{60000};
  // Bytes of standard output kept; more, and the child is stopped.
  std::size_t outputLimit = std::size_t{64} << 20;
  // Bytes of standard error kept; the rest is drained and dropped.
  std::size_t messagesKept = std::size_t{64} << 10;
};

// What passed between this process and the child.
struct ProcessExchange {
  std::string output;
  std::string messages;
  bool stoppedReading = false;
  bool timedOut = false;
  bool tooLarge = false;
  int failure = 0;
};

// How the child ended.
struct ProcessEnding {
  int status = 0;
  bool killed = false;
  int failure = 0;
};

// What became of a child process run.
struct ProcessRun {
  // How far the start came: the child ran, or its pipes could not be made or
  // set up, or it could not be started (setupError holds the errno; ENOENT:
  // no such program on the PATH).
  enum class Setup { Ran, PipesNotMade, PipesNotSetUp, NotStarted };
  Setup setup = Setup::Ran;
  int setupError = 0;
  ProcessExchange exchange;
  ProcessEnding ending;
};

// Runs a program as a child process, without a shell, with `input` on its
// standard input, and collects what it writes to its standard output and
// error. The child sees no descriptor of ours but the three pipes, starts
// with no signal blocked and SIGPIPE at its default, and is killed when it
// outlives the time limit or writes more than the output limit. It runs in
// a process group of its own, which is killed when the child ends or is
// killed, so nothing it started outlives it; once it has ended its pipes are
// drained for a moment only, not until a leftover process lets them go. A child
// that stops reading does not take this process down with SIGPIPE, and the
// process's signal dispositions are left as they were.
ProcessRun RunPipedProcess(std::string_view input, const ProcessInvocation& invocation);

}  // namespace veldran
