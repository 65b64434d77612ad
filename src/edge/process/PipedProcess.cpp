#include "process/PipedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <optional>
#include <utility>

#include "system/BrokenPipe.h"
#include "system/Descriptor.h"

namespace veldran {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t Chunk = 64 * 1024;
// How long the pipes are still drained once the child has ended: what it
// wrote is there at once, and a process it left behind holding a pipe open
// is not waited for.
constexpr std::chrono::milliseconds DrainGrace{200};
// How often a child still running is looked at while its pipes are quiet.
constexpr std::chrono::milliseconds EndLookInterval{20};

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

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

void WriteSome(Descriptor& toChild, std::string_view& input, ProcessExchange& exchange,
               BrokenPipeHeldBack& sigpipe) {
  const ssize_t written = write(toChild.get(), input.data(), std::min(input.size(), Chunk));
  if (written > 0) {
    input.remove_prefix(static_cast<std::size_t>(written));
  } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
    if (errno == EPIPE) {
      sigpipe.NoteBrokenPipe();
    }
    exchange.stoppedReading = true;
  }
  if (input.empty() || exchange.stoppedReading) {
    toChild.Close();
  }
}

// Appends what the pipe holds, keeping at most `keep` bytes in all; closes
// the pipe at its end. Returns false on a read error.
bool ReadSome(Descriptor& fromChild, std::string& into, std::size_t keep) {
  std::array<char, Chunk> buffer;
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

// Feeds the input and drains both of the child's outputs in one loop: a
// child that fills a pipe with a large output or many messages before it
// has read its input never waits for us while we wait for it. Once the
// child has ended, the pipes are drained for a short grace only: a process
// it left behind may hold them open for ever.
ProcessExchange Converse(std::string_view inputBytes, Descriptor toChild, Descriptor fromOutput,
                         Descriptor fromMessages, pid_t child, Clock::time_point deadline,
                         const ProcessInvocation& invocation) {
  BrokenPipeHeldBack sigpipe;
  ProcessExchange exchange;
  if (inputBytes.empty()) {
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
      drainedBy = now + DrainGrace;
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
    const Clock::time_point lookAgain = drainedBy ? *drainedBy : now + EndLookInterval;
    if (poll(polled.data(), count, MillisecondsUntil(std::min(deadline, lookAgain))) < 0) {
      if (errno == EINTR) {
        continue;
      }
      exchange.failure = errno;
      break;
    }
    if (input != nullptr && input->revents != 0) {
      WriteSome(toChild, inputBytes, exchange, sigpipe);
    }
    if (output != nullptr && output->revents != 0 &&
        !ReadSome(fromOutput, exchange.output, invocation.outputLimit + 1)) {
      exchange.failure = errno;
      break;
    }
    if (exchange.output.size() > invocation.outputLimit) {
      exchange.tooLarge = true;
      break;
    }
    if (messages != nullptr && messages->revents != 0 &&
        !ReadSome(fromMessages, exchange.messages, invocation.messagesKept)) {
      exchange.failure = errno;
      break;
    }
  }
  return exchange;
}

// Waits for the child until the deadline, then kills it; at once if asked.
// Whatever is left of its process group is killed before the child is
// reaped, while the group's ID cannot yet belong to anyone else.
ProcessEnding Reap(pid_t pid, Clock::time_point deadline, bool killAtOnce) {
  ProcessEnding ending;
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

}  // namespace

ProcessRun RunPipedProcess(std::string_view input, const ProcessInvocation& invocation) {
  ProcessRun run;
  const auto failed = [&run](ProcessRun::Setup setup, int error) {
    run.setup = setup;
    run.setupError = error;
    return run;
  };
  const Clock::time_point deadline = Clock::now() + invocation.timeLimit;
  Pipe toChild;
  Pipe output;
  Pipe messages;
  for (Pipe* pipe : {&toChild, &output, &messages}) {
    if (const int error = MakePipe(*pipe); error != 0) {
      return failed(ProcessRun::Setup::PipesNotMade, error);
    }
  }
  for (const Descriptor* end : {&toChild.writeEnd, &output.readEnd, &messages.readEnd}) {
    if (const int error = MakeNonBlocking(*end); error != 0) {
      return failed(ProcessRun::Setup::PipesNotSetUp, error);
    }
  }

  const Spawned child = Spawn(invocation.arguments, toChild, output, messages);
  if (child.error != 0) {
    return failed(ProcessRun::Setup::NotStarted, child.error);
  }
  // Only the child keeps these ends, so its exit shows as the pipes' end.
  toChild.readEnd.Close();
  output.writeEnd.Close();
  messages.writeEnd.Close();

  run.exchange = Converse(input, std::move(toChild.writeEnd), std::move(output.readEnd),
                          std::move(messages.readEnd), child.pid, deadline, invocation);
  const bool gaveUp = run.exchange.timedOut || run.exchange.tooLarge || run.exchange.failure != 0;
  run.ending = Reap(child.pid, deadline, gaveUp);
  return run;
}

}  // namespace veldran
