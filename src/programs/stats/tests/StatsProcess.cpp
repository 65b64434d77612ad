#include "StatsProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace veldran::stats_test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Reads what is there from one stream; false once it has ended.
bool ReadSome(int fd, std::string& sink) {
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    sink.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
  return count < 0 && errno == EINTR;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

// Our environment with the given entries in place of those of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> environment = entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view ours(*entry);
    const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
      return e.substr(0, e.find('=') + 1) == ours.substr(0, ours.find('=') + 1);
    });
    if (!replaced) {
      environment.emplace_back(ours);
    }
  }
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const fs::path& directory, const std::vector<std::string>& environment) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> entries = EnvironmentWith(environment);
  std::vector<char*> envp = Pointers(entries);
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    Fail("pipe2");
  }
  pid_ = fork();
  if (pid_ < 0) {
    Fail("fork");
  }
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int input = open("/dev/null", O_RDONLY);
    if (chdir(directory.c_str()) != 0 || input < 0 || dup2(input, STDIN_FILENO) < 0 ||
        dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {out_, err_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (outcome_.out.find(text) == std::string::npos) {
    pollfd stream{out_, POLLIN, 0};
    const int ready = poll(&stream, 1, MillisecondsLeft(deadline));
    if (ready == 0 || (ready > 0 && !ReadSome(out_, outcome_.out))) {
      return false;
    }
  }
  return true;
}

int ChildProcess::UnreadOutput() const {
  int bytes = 0;
  ioctl(out_, FIONREAD, &bytes);
  return bytes;
}

void ChildProcess::Signal(int signal) const {
  kill(pid_, signal);
}

Outcome ChildProcess::Finish(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::array<pollfd, 2> streams{{{out_, POLLIN, 0}, {err_, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&outcome_.out, &outcome_.err};
  int open = 2;
  while (open > 0 && !outcome_.timedOut) {
    const int ready = poll(streams.data(), streams.size(), MillisecondsLeft(deadline));
    outcome_.timedOut = ready == 0;
    for (std::size_t i = 0; ready > 0 && i < streams.size(); ++i) {
      if (streams[i].fd >= 0 && streams[i].revents != 0 && !ReadSome(streams[i].fd, *sinks[i])) {
        streams[i].fd = -1;  // poll ignores negative descriptors
        --open;
      }
    }
  }
  if (outcome_.timedOut) {
    kill(pid_, SIGKILL);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (WIFEXITED(status)) {
    outcome_.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome_.signal = WTERMSIG(status);
  }
  return outcome_;
}

Outcome RunStats(const std::vector<std::string>& arguments, const fs::path& directory,
                 const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
  ChildProcess process(STATS_EXE, arguments, directory, environment);
  return process.Finish(timeout);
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
