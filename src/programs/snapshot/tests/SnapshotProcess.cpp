#include "snapshot/tests/SnapshotProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace veldran::snapshot_test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe OpenPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  return {fds[0], fds[1]};
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeTool(const Launch& launch, const Pipe& in, const Pipe& out, const Pipe& err,
                             char* const* argv) {
  if (chdir(launch.workingDirectory.c_str()) != 0) {
    _exit(126);
  }
  const int input = launch.stdinOpenPipe ? in.read : open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(out.write, STDOUT_FILENO) < 0 ||
      dup2(err.write, STDERR_FILENO) < 0) {
    _exit(126);
  }
  // As a shell starts it: a broken pipe ends the tool unless it sees to it.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &brokenPipe, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (launch.fileSizeLimit) {
    // A write past the limit then fails with EFBIG instead of killing the tool.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(126);
    }
  }
  execv(SNAPSHOT_EXE, argv);
  _exit(127);
}

// Reads both streams until the tool has closed them or the time is up.
// Returns false on timeout.
bool CollectOutput(int outFd, int errFd, Clock::time_point deadline, Outcome& outcome) {
  std::array<pollfd, 2> streams{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&outcome.out, &outcome.err};
  int open = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    const int ready = poll(streams.data(), streams.size(), static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t count = read(streams[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        streams[i].fd = -1;  // poll ignores negative descriptors
        --open;
      }
    }
  }
  return true;
}

// Waits for the tool to end; kills it when the deadline passes first.
void Reap(pid_t pid, Clock::time_point deadline, Outcome& outcome) {
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      break;
    }
    if (Clock::now() >= deadline) {
      outcome.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(1000);
  }
  if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
}

}  // namespace

Outcome RunSnapshot(const std::vector<std::string>& arguments, const Launch& launch) {
  std::vector<std::string> words{SNAPSHOT_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  Pipe in = OpenPipe();
  Pipe out = OpenPipe();
  Pipe err = OpenPipe();
  if (launch.stdoutReaderGone) {
    CloseIfOpen(out.read);
  }
  const Clock::time_point deadline = Clock::now() + launch.timeout;
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::system_error(errno, std::generic_category(), "fork");
  }
  if (pid == 0) {
    BecomeTool(launch, in, out, err, argv.data());
  }
  CloseIfOpen(in.read);
  CloseIfOpen(out.write);
  CloseIfOpen(err.write);

  Outcome outcome;
  outcome.timedOut = !CollectOutput(out.read, err.read, deadline, outcome);
  Reap(pid, outcome.timedOut ? Clock::now() : deadline, outcome);
  // Standard input stays open, unwritten, until the tool has ended.
  CloseIfOpen(in.write);
  CloseIfOpen(out.read);
  CloseIfOpen(err.read);
  return outcome;
}

std::vector<std::string> SettingsLines(const Settings& s) {
  std::vector<std::string> lines(64);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] = "free text of line " + std::to_string(i + 1);
  }
  const auto put = [&lines](int lineNumber, int value, const char* name) {
    lines[static_cast<std::size_t>(lineNumber - 1)] = std::to_string(value) + " " + name;
  };
  put(20, s.PhaseMode, "PhaseMode");
  put(26, s.Modulate, "Modulate");
  put(33, s.PskOrder, "PskOrder");
  put(43, s.RandomSymbols, "RandomSymbols");
  put(52, s.SoloHarmonic, "SoloHarmonic");
  put(56, s.NoiseLevel, "NoiseLevel");
  put(61, s.WindowStart, "WindowStart");
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

Settings SampleSettings() {
  return {.PhaseMode = 1,
          .Modulate = 1,
          .PskOrder = 4,
          .RandomSymbols = 1,
          .SoloHarmonic = 0,
          .NoiseLevel = 20,
          .WindowStart = 10};
}

Settings QuietSettings() {
  return {.PhaseMode = 0,
          .Modulate = 0,
          .PskOrder = 4,
          .RandomSymbols = 0,
          .SoloHarmonic = 0,
          .NoiseLevel = 0,
          .WindowStart = 10};
}

}  // namespace veldran::snapshot_test
