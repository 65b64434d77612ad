#include "plot/GnuplotProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace veldran {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 64 * 1024;
// Enough of gnuplot's messages to explain a failure; the rest is drained
// and dropped.
constexpr std::size_t kKeptMessageBytes = 64 * 1024;
constexpr std::size_t kMessageLinesShown = 4;
constexpr std::size_t kMessageLineLength = 200;
// How long the pipes are still drained once the child has ended: what it
// wrote is there at once, and a process it left behind holding a pipe open
// is not waited for.
constexpr std::chrono::milliseconds kDrainGrace{200};
// How often a child still running is looked at while its pipes are quiet.
constexpr std::chrono::milliseconds kEndLookInterval{20};

std::string Reason(int error) {
  return std::strerror(error);
}

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor readEnd;
  Descriptor writeEnd;
};

// Both ends close on exec and lie above the standard streams, so that the
// child's dup2 onto 0, 1 and 2 cannot overwrite one pipe with another.
int MakePipe(Pipe& made) {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC) != 0) {
    return errno;
  }
  std::array<Descriptor, 2> ends = {Descriptor(fds[0]), Descriptor(fds[1])};
  for (Descriptor& end : ends) {
    if (end.get() <= STDERR_FILENO) {
      const int moved = fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      if (moved < 0) {
        return errno;
      }
      end = Descriptor(moved);
    }
  }
  made.readEnd = std::move(ends[0]);
  made.writeEnd = std::move(ends[1]);
  return 0;
}

int MakeNonBlocking(const Descriptor& descriptor) {
  const int flags = fcntl(descriptor.get(), F_GETFL);
  if (flags < 0 || fcntl(descriptor.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    return errno;
  }
  return 0;
}

// Holds SIGPIPE back on this thread while it writes to the child, and takes
// away the one signal that a broken pipe raised, so that the write fails
// with EPIPE instead of ending the process. The process's disposition of
// SIGPIPE is never touched, and a SIGPIPE that was pending before stays.
class SigpipeHeldBack {
 public:
  SigpipeHeldBack() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
  }
  SigpipeHeldBack(const SigpipeHeldBack&) = delete;
  SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;
  ~SigpipeHeldBack() {
    if (raisedHere_ && !pendingBefore_) {
      const timespec noWait{};
      while (sigtimedwait(&sigpipe_, nullptr, &noWait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

  void NoteBrokenPipe() { raisedHere_ = true; }

 private:
  sigset_t sigpipe_;
  sigset_t previous_;
  bool pendingBefore_ = false;
  bool raisedHere_ = false;
};

struct Spawned {
  pid_t pid = -1;
  int error = 0;
};

// The child starts with no signal blocked and SIGPIPE at its default, with
// the three pipes as its standard streams and every other descriptor closed,
// in a process group of its own, so that whatever it starts can be ended
// with it.
Spawned Spawn(const std::vector<std::string>& arguments, const Pipe& input, const Pipe& output,
              const Pipe& messages) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.readEnd.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, messages.writeEnd.get(), STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  Spawned spawned;
  spawned.error = posix_spawnp(&spawned.pid, argv[0], &actions, &attributes, argv.data(), environ);
  if (spawned.error != 0) {
    spawned.pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

struct Exchange {
  std::string image;
  std::string messages;
  bool stoppedReading = false;
  bool timedOut = false;
  bool tooLarge = false;
  int failure = 0;
};

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

void WriteSome(Descriptor& toChild, std::string_view& script, Exchange& exchange,
               SigpipeHeldBack& sigpipe) {
  const ssize_t written = write(toChild.get(), script.data(), std::min(script.size(), kChunk));
  if (written > 0) {
    script.remove_prefix(static_cast<std::size_t>(written));
  } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
    if (errno == EPIPE) {
      sigpipe.NoteBrokenPipe();
    }
    exchange.stoppedReading = true;
  }
  if (script.empty() || exchange.stoppedReading) {
    toChild.Close();
  }
}

// Appends what the pipe holds, keeping at most `keep` bytes in all; closes
// the pipe at its end. Returns false on a read error.
bool ReadSome(Descriptor& fromChild, std::string& into, std::size_t keep) {
  std::array<char, kChunk> buffer;
  const ssize_t got = read(fromChild.get(), buffer.data(), buffer.size());
  if (got < 0) {
    return errno == EAGAIN || errno == EINTR;
  }
  if (got == 0) {
    fromChild.Close();
    return true;
  }
  const std::size_t room = keep > into.size() ? keep - into.size() : 0;
  into.append(buffer.data(), std::min(static_cast<std::size_t>(got), room));
  return true;
}

// True once the child has ended. It is left unreaped (a zombie), so that its
// process ID, and with it its process group, stays ours until Reap.
bool ChildEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Feeds the script and drains both of the child's outputs in one loop: a
// child that fills a pipe with a large picture or many messages before it
// has read its script never waits for us while we wait for it. Once the
// child has ended, the pipes are drained for a short grace only: a process
// it left behind may hold them open for ever.
Exchange Converse(std::string_view script, Descriptor toChild, Descriptor fromOutput,
                  Descriptor fromMessages, pid_t child, Clock::time_point deadline,
                  std::size_t imageLimit) {
  SigpipeHeldBack sigpipe;
  Exchange exchange;
  if (script.empty()) {
    toChild.Close();
  }
  std::optional<Clock::time_point> drainedBy;
  while (fromOutput.IsOpen() || fromMessages.IsOpen()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      exchange.timedOut = true;
      break;
    }
    if (!drainedBy && ChildEnded(child)) {
      drainedBy = now + kDrainGrace;
    }
    if (drainedBy && now >= *drainedBy) {
      break;
    }
    std::array<pollfd, 3> polled{};
    nfds_t count = 0;
    const auto watch = [&](const Descriptor& descriptor, short events) -> pollfd* {
      if (!descriptor.IsOpen()) {
        return nullptr;
      }
      polled[count] = pollfd{descriptor.get(), events, 0};
      return &polled[count++];
    };
    const pollfd* input = watch(toChild, POLLOUT);
    const pollfd* output = watch(fromOutput, POLLIN);
    const pollfd* messages = watch(fromMessages, POLLIN);
    const Clock::time_point lookAgain = drainedBy ? *drainedBy : now + kEndLookInterval;
    if (poll(polled.data(), count, MillisecondsUntil(std::min(deadline, lookAgain))) < 0) {
      if (errno == EINTR) {
        continue;
      }
      exchange.failure = errno;
      break;
    }
    if (input != nullptr && input->revents != 0) {
      WriteSome(toChild, script, exchange, sigpipe);
    }
    if (output != nullptr && output->revents != 0 &&
        !ReadSome(fromOutput, exchange.image, imageLimit + 1)) {
      exchange.failure = errno;
      break;
    }
    if (exchange.image.size() > imageLimit) {
      exchange.tooLarge = true;
      break;
    }
    if (messages != nullptr && messages->revents != 0 &&
        !ReadSome(fromMessages, exchange.messages, kKeptMessageBytes)) {
      exchange.failure = errno;
      break;
    }
  }
  return exchange;
}

struct Ending {
  int status = 0;
  bool killed = false;
  int failure = 0;
};

// Waits for the child until the deadline, then kills it; at once if asked.
// Whatever is left of its process group is killed before the child is
// reaped, while the group's ID cannot yet belong to anyone else.
Ending Reap(pid_t pid, Clock::time_point deadline, bool killAtOnce) {
  Ending ending;
  bool ended = false;
  while (!killAtOnce && !ended) {
    ended = ChildEnded(pid);
    if (!ended && Clock::now() >= deadline) {
      break;
    }
    if (!ended) {
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  kill(-pid, SIGKILL);
  ending.killed = !ended;
  while (waitpid(pid, &ending.status, 0) < 0) {
    if (errno != EINTR) {
      ending.failure = errno;
      break;
    }
  }
  return ending;
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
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
  while (!messages.empty() && shown < kMessageLinesShown) {
    const std::size_t end = std::min(messages.find('\n'), messages.size());
    const std::string_view line = Trimmed(messages.substr(0, end));
    messages.remove_prefix(std::min(end + 1, messages.size()));
    if (!line.empty() && !IsCaretLine(line)) {
      summary += (shown == 0 ? "" : " / ") + std::string(line.substr(0, kMessageLineLength));
      ++shown;
    }
  }
  return summary;
}

std::string WithMessages(std::string what, std::string_view messages) {
  const std::string lines = FirstMessageLines(messages);
  return lines.empty() ? what : what + ": " + lines;
}

std::string Duration(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return std::to_string(duration.count() / 1000) + " s";
  }
  return std::to_string(duration.count()) + " ms";
}

std::string Size(std::size_t bytes) {
  constexpr std::size_t kMebibyte = std::size_t{1} << 20;
  if (bytes % kMebibyte == 0) {
    return std::to_string(bytes / kMebibyte) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

GnuplotResult Failure(std::string error) {
  return GnuplotResult{false, {}, std::move(error)};
}

GnuplotResult Judged(const std::string& name, Exchange exchange, const Ending& ending,
                     const GnuplotInvocation& invocation) {
  if (exchange.failure != 0) {
    return Failure("talking to " + name + " failed: " + Reason(exchange.failure));
  }
  if (exchange.tooLarge) {
    return Failure(name + " wrote more than " + Size(invocation.imageLimit) + " and was stopped");
  }
  if (exchange.timedOut || ending.killed) {
    return Failure(name + " did not finish within " + Duration(invocation.timeLimit) +
                   " and was stopped");
  }
  if (ending.failure != 0) {
    return Failure("could not learn how " + name + " ended: " + Reason(ending.failure));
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
  if (exchange.image.empty()) {
    return Failure(WithMessages(name + " wrote no picture", exchange.messages));
  }
  return GnuplotResult{true, std::move(exchange.image), {}};
}

}  // namespace

GnuplotResult RunGnuplot(std::string_view script) {
  return RunGnuplot(script, GnuplotInvocation{});
}

GnuplotResult RunGnuplot(std::string_view script, const GnuplotInvocation& invocation) {
  if (invocation.arguments.empty()) {
    return Failure("no program given to draw the plot");
  }
  const std::string& name = invocation.arguments.front();
  const Clock::time_point deadline = Clock::now() + invocation.timeLimit;
  Pipe input;
  Pipe output;
  Pipe messages;
  for (Pipe* pipe : {&input, &output, &messages}) {
    if (const int error = MakePipe(*pipe); error != 0) {
      return Failure("could not make a pipe for " + name + ": " + Reason(error));
    }
  }
  for (const Descriptor* end : {&input.writeEnd, &output.readEnd, &messages.readEnd}) {
    if (const int error = MakeNonBlocking(*end); error != 0) {
      return Failure("could not set up a pipe for " + name + ": " + Reason(error));
    }
  }

  const Spawned child = Spawn(invocation.arguments, input, output, messages);
  if (child.error == ENOENT) {
    return Failure(name + " not found on the PATH: install gnuplot-nox to draw plots");
  }
  if (child.error != 0) {
    return Failure("could not start " + name + ": " + Reason(child.error));
  }
  // Only the child keeps these ends, so its exit shows as the pipes' end.
  input.readEnd.Close();
  output.writeEnd.Close();
  messages.writeEnd.Close();

  Exchange exchange =
      Converse(script, std::move(input.writeEnd), std::move(output.readEnd),
               std::move(messages.readEnd), child.pid, deadline, invocation.imageLimit);
  const bool gaveUp = exchange.timedOut || exchange.tooLarge || exchange.failure != 0;
  const Ending ending = Reap(child.pid, deadline, gaveUp);
  return Judged(name, std::move(exchange), ending, invocation);
}

}  // namespace veldran
