/*
 * Hands a script to a child process and turns what comes back into a picture or a message saying
 * why there is none. RunGnuplot passes the command and its limits on and reports setup failures
 * itself; once the program has run, Judged weighs the data exchange and the way the process ended.
 * FirstMessageLines condenses the program's own messages for the failures they may explain.
 * GnuplotMissing answers ahead of a run with a PATH search of its own and starts nothing.
 */
#include "plot/GnuplotProcess.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "process/PipedProcess.h"
#include "system/Descriptor.h"

namespace veldran {

namespace {

// Enough of gnuplot's messages to explain a failure; the rest is drained
// and dropped.
constexpr std::size_t KeptMessageBytes = 64 * 1024;
constexpr std::size_t MessageLinesShown = 4;
constexpr std::size_t MessageLineLength = 200;

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view Blanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  // Both positions are inclusive, hence the + 1: two blanks, "ab" and a blank give first 2, last 3
  // and length 2.
  return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// A line that only points with carets at the place of an error in the line
// above tells nothing without its columns.
bool IsCaretLine(std::string_view line) {
  return line.find_first_not_of("^ \t") == std::string_view::npos;
}

// gnuplot's first few telling message lines, on one line.
std::string FirstMessageLines(std::string_view messages) {
  std::string summary;
  std::size_t shown = 0;
  while (!messages.empty() && shown < MessageLinesShown) {
    // A last line without a newline makes find return npos, which min turns into the rest of the
    // text. The min below keeps the step over the newline from passing the end.
    const std::size_t end = std::min(messages.find('\n'), messages.size());
    const std::string_view line = Trimmed(messages.substr(0, end));
    messages.remove_prefix(std::min(end + 1, messages.size()));
    if (!line.empty() && !IsCaretLine(line)) {
      summary += (shown == 0 ? "" : " / ") + std::string(line.substr(0, MessageLineLength));
      ++shown;
    }
  }
  return summary;
}

std::string WithMessages(std::string what, std::string_view messages) {
  const std::string lines = FirstMessageLines(messages);
  return lines.empty() ? what : what + ": " + lines;
}

// Whole seconds are shown as such, anything else in milliseconds: 60000 gives "60 s", 1500 gives
// "1500 ms".
std::string Duration(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return std::to_string(duration.count() / 1000) + " s";
  }
  return std::to_string(duration.count()) + " ms";
}

std::string Size(std::size_t bytes) {
  constexpr std::size_t Mebibyte = std::size_t{1} << 20;
  if (bytes % Mebibyte == 0) {
    return std::to_string(bytes / Mebibyte) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

GnuplotResult Failure(std::string error) {
  return GnuplotResult{false, {}, std::move(error)};
}

// The order of the checks picks the cause over its consequences. A program stopped for its output
// or its time can also show up as ended by a signal, so those limits are tested before the wait
// status. An exit status in turn goes before an unread script or an empty picture, since a program
// that fails early may cause both.
GnuplotResult Judged(const std::string& name, ProcessExchange exchange, const ProcessEnding& ending,
                     const GnuplotInvocation& invocation) {
  if (exchange.failure != 0) {
    return Failure("talking to " + name + " failed: " + ErrorReason(exchange.failure));
  }
  if (exchange.tooLarge) {
    return Failure(name + " wrote more than " + Size(invocation.imageLimit) + " and was stopped");
  }
  if (exchange.timedOut || ending.killed) {
    return Failure(name + " did not finish within " + Duration(invocation.timeLimit) +
                   " and was stopped");
  }
  if (ending.failure != 0) {
    return Failure("could not learn how " + name + " ended: " + ErrorReason(ending.failure));
  }
  if (WIFSIGNALED(ending.status)) {
    const int signal = WTERMSIG(ending.status);
    return Failure(WithMessages(
        name + " was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")",
        exchange.messages));
  }
  if (WIFEXITED(ending.status) && WEXITSTATUS(ending.status) != 0) {
    return Failure(WithMessages(
        name + " failed with exit status " + std::to_string(WEXITSTATUS(ending.status)),
        exchange.messages));
  }
  if (exchange.stoppedReading) {
    return Failure(
        WithMessages(name + " stopped reading its script before the end", exchange.messages));
  }
  if (exchange.output.empty()) {
    return Failure(WithMessages(name + " wrote no picture", exchange.messages));
  }
  return GnuplotResult{true, std::move(exchange.output), {}};
}

std::string NotOnPath(const std::string& name) {
  return name + " not found on the PATH: install gnuplot-nox to draw plots";
}

bool IsProgram(const std::string& path) {
  struct stat found {};
  // The file type is checked as well because a folder can pass the X_OK test too.
  return stat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Where the child's start looks for a program, as posix_spawnp does: a name
// with a slash as it is, else each folder of PATH (the system's default
// path when PATH is unset), an empty entry meaning the current folder.
bool FoundOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return IsProgram(name);
  }
  const char* variable = std::getenv("PATH");
  // A PATH that is set but empty stays empty here and yields one empty entry, the current folder;
  // the system default is for an unset one.
  std::string path = variable != nullptr ? variable : "";
  if (variable == nullptr) {
    // The first confstr call returns the size needed, terminating null included. The second fills
    // the buffer, and the last resize drops that null so it does not end up inside the final
    // folder's name.
    path.resize(confstr(_CS_PATH, nullptr, 0));
    confstr(_CS_PATH, path.data(), path.size());
    path.resize(std::strlen(path.c_str()));
  }
  // The end is tested after the lookup, so the last entry counts even when empty: "/a::/b" tries
  // /a, the current folder and /b.
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, end - start);
    if (IsProgram((folder.empty() ? "." : folder) + "/" + name)) {
      return true;
    }
    if (end == path.size()) {
      return false;
    }
    start = end + 1;
  }
}

}  // namespace

std::string GnuplotMissing(const GnuplotInvocation& invocation) {
  if (invocation.arguments.empty()) {
    return "no program given to draw the plot";
  }
  const std::string& name = invocation.arguments.front();
  return FoundOnPath(name) ? std::string() : NotOnPath(name);
}

GnuplotResult RunGnuplot(std::string_view script) {
  return RunGnuplot(script, GnuplotInvocation{});
}

GnuplotResult RunGnuplot(std::string_view script, const GnuplotInvocation& invocation) {
  if (invocation.arguments.empty()) {
    return Failure("no program given to draw the plot");
  }
  const std::string& name = invocation.arguments.front();
  const ProcessInvocation process{invocation.arguments, invocation.timeLimit, invocation.imageLimit,
                                  KeptMessageBytes};
  ProcessRun run = RunPipedProcess(script, process);
  switch (run.setup) {
    case ProcessRun::Setup::PipesNotMade:
      return Failure("could not make a pipe for " + name + ": " + ErrorReason(run.setupError));
    case ProcessRun::Setup::PipesNotSetUp:
      return Failure("could not set up a pipe for " + name + ": " + ErrorReason(run.setupError));
    case ProcessRun::Setup::NotStarted:
      // Same words as GnuplotMissing gives, so a caller sees one message whether it asked
      // beforehand or not.
      if (run.setupError == ENOENT) {
        return Failure(NotOnPath(name));
      }
      return Failure("could not start " + name + ": " + ErrorReason(run.setupError));
    case ProcessRun::Setup::Ran:
      break;
  }
  return Judged(name, std::move(run.exchange), run.ending, invocation);
}

}  // namespace veldran
