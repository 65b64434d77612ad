/*
 * Starts a program as a child with its streams on pipes or a pseudo-terminal, collects what it
 * writes and tells how it ended. The ChildProcess constructor turns a Launch into a running child
 * by fork and execve; its waiting methods then alternate between asking with Reap whether it has
 * ended and emptying its output with DrainOutput, so the child doesn't stall on a full pipe while
 * it is waited for. Once Reap has set ended_, no more signals are sent, and Result builds the
 * Ending from the stored status, times and text. A PseudoTerminal is only borrowed and must
 * outlive its child. The free functions at the end prepare a Launch: its user, environment and
 * time limit.
 */
#include "testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace veldran {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called straight after the call that failed, before another can
// overwrite it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void SetCloseOnExec(int fd) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    Fail("fcntl FD_CLOEXEC");
  }
}

// The flag belongs to this end of the pipe or terminal alone: the child's end still blocks as a
// program expects.
void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    Fail("fcntl O_NONBLOCK");
  }
}

// The -1 marks the descriptor as closed, so a second call does nothing and cannot close an
// unrelated file that was given the same number since.
void CloseIfOpen(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// The test process's own 0, 1 and 2 may be closed when the test runner
// starts it; then the pipes made here would take those numbers and collide
// with the child's standard descriptors.
void KeepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      open("/dev/null", O_RDWR);  // takes the lowest free number: fd
    }
  }
}

// A write may take only part of the bytes, so the rest is offered again. EAGAIN comes from a
// terminal's non-blocking master whose input queue is full; it is simply tried again until there
// is room.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (written < 0) {
      Fail("write to the child");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Appends what fd has now; closes it at its end. Returns true when
// something was read.
bool ReadAvailable(int& fd, std::string& text) {
  bool any = false;
  char buffer[4096];
  while (fd >= 0) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
      any = true;
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && errno == EAGAIN) {
      break;
    }
    // Reached on a count of 0 or on another error, such as the EIO of a master whose terminal has
    // no open slave left. It sets fd to -1, which ends the loop and tells callers that no more
    // will come.
    CloseIfOpen(fd);  // end of the output, or the terminal has gone
  }
  return any;
}

std::string Escaped(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // Without the cast, a byte such as 0xC3 could be a negative char and print as FFFFFFC3 instead
    // of C3.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      // A line feed is shown as \n and also breaks the line, so long output stays readable while a
      // missing last line feed can still be seen.
      shown += "\\n\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}

// Runs in the child before exec: as a shell starts a program, a broken pipe
// ends it unless it sees to that itself; and a write past the file size
// limit fails with EFBIG instead of ending it. Only async-signal-safe calls.
bool SetUpSignalsAndLimits(const Launch& launch) {
  // Ignored and blocked signals stay so across execve, and the constructor has SIGPIPE ignored in
  // the parent; without this reset the program would inherit that.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  if (sigaction(SIGPIPE, &defaultAction, nullptr) != 0 ||
      sigprocmask(SIG_UNBLOCK, &brokenPipe, nullptr) != 0) {
    return false;
  }
  if (launch.fileSizeLimit) {
    struct sigaction ignore = defaultAction;
    ignore.sa_handler = SIG_IGN;
    // Soft and hard limit are the same, so an unprivileged program cannot raise its own again.
    const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
    if (sigaction(SIGXFSZ, &ignore, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return false;
    }
  }
  const rlimit noCore{0, 0};  // a child ended by SIGQUIT leaves no core file
  return setrlimit(RLIMIT_CORE, &noCore) == 0;
}

// The pointers lead into the strings of texts, which must therefore stay alive and unchanged until
// execve. The null at the end is how execve finds the end of the list.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    Fail("openpty");
  }
  // The child gets its own copies as 0, 1 and 2; these two must not leak into it or into other
  // children, where they would keep the terminal open.
  SetCloseOnExec(master_);
  SetCloseOnExec(slave_);
  SetNonBlocking(master_);
}

PseudoTerminal::~PseudoTerminal() {
  CloseIfOpen(slave_);
  CloseIfOpen(master_);
}

// The settings belong to the terminal, not to a descriptor, so this sees what the child has set on
// its side.
termios PseudoTerminal::Mode() const {
  termios mode{};
  if (tcgetattr(slave_, &mode) != 0) {
    Fail("tcgetattr");
  }
  return mode;
}

void PseudoTerminal::Type(std::string_view keys) {
  WriteAll(master_, keys);
}

void PseudoTerminal::Drain() {
  ReadAvailable(master_, output_);
}

// Searches everything shown since the terminal was made, so text that came before the call counts
// too. Even with a limit of 0 the output is read and searched once.
bool PseudoTerminal::AwaitOutput(std::string_view text, Milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    Drain();
    if (output_.find(text) != std::string::npos) {
      return true;
    }
    if (Clock::now() >= deadline || master_ < 0) {
      return false;
    }
    pollfd watch{master_, POLLIN, 0};
    poll(&watch, 1, 10);
  }
}

std::string PseudoTerminal::TakePendingInput() {
  const termios found = Mode();
  termios characters = found;
  // In canonical mode a read gives only finished lines; with it off, keys typed without Enter are
  // seen as well. VMIN and VTIME of 0 make read return 0 when nothing is left instead of waiting.
  characters.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  characters.c_cc[VMIN] = 0;
  characters.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &characters);
  std::string pending;
  char buffer[256];
  ssize_t count;
  while ((count = read(slave_, buffer, sizeof buffer)) > 0) {
    pending.append(buffer, static_cast<std::size_t>(count));
  }
  // TCSANOW changes the mode without throwing away input, and the mode found is put back so that
  // the terminal is left as the child had it.
  tcsetattr(slave_, TCSANOW, &found);
  return pending;
}

void PrintTo(Input input, std::ostream* os) {
  switch (input) {
    case Input::Closed:
      *os << "standard input closed";
      break;
    case Input::DevNull:
      *os << "standard input /dev/null";
      break;
    case Input::Pipe:
      *os << "standard input a pipe";
      break;
    case Input::Terminal:
      *os << "on a pseudo-terminal";
      break;
  }
}

std::string Ending::Describe() const {
  std::string text;
  // Asked first, because a child killed at its time limit also has a signal, SIGKILL, which would
  // hide the real reason.
  if (timedOut) {
    text = "did not end in time and was killed";
  } else if (exited) {
    text = "exited with code " + std::to_string(exitCode);
  } else {
    text = "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  text += " after " + std::to_string(elapsed.count()) + " ms";
  text += "\n--- standard output:\n" + Escaped(out);
  text += "\n--- standard error:\n" + Escaped(err) + "\n---";
  return text;
}

ChildProcess::ChildProcess(const Launch& launch) : terminal_(launch.terminal) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that has ended must not end the test
  KeepStandardDescriptorsTaken();
  if (launch.input == Input::Terminal && terminal_ == nullptr) {
    throw std::invalid_argument("a terminal child needs a PseudoTerminal");
  }

  // All strings and pointer lists are built before the fork: the child may not allocate memory
  // between fork and execve.
  std::vector<std::string> argumentTexts{launch.program};
  argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> environmentTexts = launch.environment;
  std::vector<char*> argv = NullTerminated(argumentTexts);
  std::vector<char*> envp = NullTerminated(environmentTexts);
  const std::string workDir = launch.workDir.string();

  int inputPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int devNull = -1;
  // With O_CLOEXEC the original pipe ends vanish at execve, while the copies dup2 makes stay open.
  // Otherwise the child would hold the write end of its own input and never see that input end.
  if (launch.input == Input::Pipe && pipe2(inputPipe, O_CLOEXEC) != 0) {
    Fail("pipe");
  }
  if (launch.input == Input::DevNull && (devNull = open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) {
    Fail("open /dev/null");
  }
  if (launch.input != Input::Terminal &&
      (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)) {
    Fail("pipe");
  }
  if (launch.stdoutReaderGone) {
    // Closed before the fork, so no reader exists from the child's first write on. out_ becomes -1
    // below, and the output is then skipped everywhere.
    CloseIfOpen(outPipe[0]);
  }

  started_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) {
    Fail("fork");
  }
  if (pid_ == 0) {
    // The child: only async-signal-safe calls until exec.
    if (launch.input == Input::Terminal) {
      const int slave = terminal_->Slave();
      // Only the leader of a new session can take a controlling terminal. With it, a Ctrl-C typed
      // at the master reaches the child as SIGINT.
      if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
        _exit(126);
      }
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      dup2(slave, STDERR_FILENO);
    } else {
      if (launch.input == Input::Closed) {
        close(STDIN_FILENO);
      } else {
        dup2(launch.input == Input::Pipe ? inputPipe[0] : devNull, STDIN_FILENO);
      }
      dup2(outPipe[1], STDOUT_FILENO);
      dup2(errPipe[1], STDERR_FILENO);
    }
    // 126 tells of a failed preparation and 127 of a failed execve, as in a shell; to the parent
    // both look like ordinary exit codes.
    if (!SetUpSignalsAndLimits(launch) || chdir(workDir.c_str()) != 0) {
      _exit(126);
    }
    // No search along PATH: the program must be given as a path, and a relative one counts from
    // workDir, since chdir came first.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  // The parent must give up the child's ends: while it held a write end of outPipe or errPipe
  // itself, reading would never come to an end.
  CloseIfOpen(devNull);
  CloseIfOpen(inputPipe[0]);
  CloseIfOpen(outPipe[1]);
  CloseIfOpen(errPipe[1]);
  input_ = inputPipe[1];
  out_ = outPipe[0];
  err_ = errPipe[0];
  for (const int fd : {out_, err_}) {
    if (fd >= 0) {
      SetNonBlocking(fd);
    }
  }
  if (input_ >= 0) {
    WriteInput(launch.inputBytes);
    if (!launch.keepInputOpen) {
      CloseInput();
    }
  }
}

ChildProcess::~ChildProcess() {
  // A child still running is killed and reaped, so neither a process nor a zombie outlives the
  // object.
  if (!ended_) {
    kill(pid_, SIGKILL);
    Reap(0);
  }
  CloseIfOpen(input_);
  CloseIfOpen(out_);
  CloseIfOpen(err_);
}

// Counts the bytes waiting in the standard output pipe without taking them. It is 0 for a child on
// a terminal or once the pipe is closed, and any method that drains the output empties it.
int ChildProcess::UnreadOutput() const {
  int bytes = 0;
  if (out_ >= 0) {
    ioctl(out_, FIONREAD, &bytes);
  }
  return bytes;
}

void ChildProcess::WriteInput(std::string_view bytes) {
  if (input_ >= 0) {
    WriteAll(input_, bytes);
  }
}

void ChildProcess::CloseInput() {
  CloseIfOpen(input_);
}

void ChildProcess::Signal(int signal) {
  // Once reaped, the process number may belong to another process, so nothing may be sent to it.
  if (!ended_) {
    kill(pid_, signal);
  }
}

// With WNOHANG this only asks, and wait4 gives 0 while the child runs; with 0 it blocks until the
// end. The status can be fetched just once, so it is kept here and later calls return true at
// once.
bool ChildProcess::Reap(int options) {
  if (ended_) {
    return true;
  }
  int status = 0;
  rusage usage{};
  pid_t reaped;
  while ((reaped = wait4(pid_, &status, options, &usage)) < 0 && errno == EINTR) {
  }
  if (reaped == pid_) {
    ended_ = true;
    status_ = status;
    peakResidentKb_ = usage.ru_maxrss;
    finished_ = Clock::now();
  }
  return ended_;
}

void ChildProcess::DrainOutput(int timeoutMs) {
  pollfd watch[3];
  nfds_t count = 0;
  for (const int fd : {out_, err_, terminal_ != nullptr ? terminal_->Master() : -1}) {
    if (fd >= 0) {
      watch[count++] = pollfd{fd, POLLIN, 0};
    }
  }
  // With no descriptor left this is a plain sleep of timeoutMs, which keeps the waiting loops from
  // spinning after the child has closed its output.
  poll(watch, count, timeoutMs);
  ReadAvailable(out_, outText_);
  ReadAvailable(err_, errText_);
  if (terminal_ != nullptr) {
    terminal_->Drain();
  }
}

// Returns early with false when the child ends; a period of 0 just asks whether it still runs.
bool ChildProcess::RunsFor(Milliseconds period) {
  const auto deadline = Clock::now() + period;
  while (Clock::now() < deadline) {
    if (Reap(WNOHANG)) {
      return false;
    }
    DrainOutput(5);
  }
  return !Reap(WNOHANG);
}

bool ChildProcess::AwaitOutput(std::string_view text, Milliseconds limit) {
  const auto shows = [&] {
    const std::string& shown = terminal_ != nullptr ? terminal_->Output() : outText_;
    return shown.find(text) != std::string::npos;
  };
  const auto deadline = Clock::now() + limit;
  while (!shows() && Clock::now() < deadline && !Reap(WNOHANG)) {
    DrainOutput(5);
  }
  // The child may have written the text and ended between the last read and Reap, so the output is
  // read once more before the answer.
  DrainOutput(0);
  return shows();
}

Ending ChildProcess::Wait(Milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The end is asked for before the time, so a child that has already ended is not reported as
  // timed out, even with a limit of 0. One still running at limit 0 is killed.
  while (!Reap(WNOHANG)) {
    if (Clock::now() >= deadline) {
      timedOut_ = true;
      kill(pid_, SIGKILL);
      Reap(0);
      break;
    }
    DrainOutput(5);
  }
  // What the child wrote just before it ended: pipes up to their end, the
  // terminal until it has been quiet for a moment.
  const auto drainDeadline = Clock::now() + Milliseconds(1000);
  // The deadline matters when a process started by the child still holds the pipes open: their end
  // would then not come.
  while ((out_ >= 0 || err_ >= 0) && Clock::now() < drainDeadline) {
    DrainOutput(20);
  }
  // The PseudoTerminal keeps its own slave open, so the child's end doesn't show at the master; 20
  // ms without new output has to do instead.
  if (terminal_ != nullptr) {
    std::size_t shown;
    do {
      shown = terminal_->Output().size();
      DrainOutput(20);
    } while (terminal_->Output().size() != shown);
  }
  return Result();
}

Ending ChildProcess::Kill() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    Reap(0);
  }
  // The child is already reaped, so Wait only gathers the remaining output and timedOut stays
  // false.
  return Wait(Milliseconds(0));
}

Ending ChildProcess::Result() const {
  Ending ending;
  ending.timedOut = timedOut_;
  if (ended_ && WIFEXITED(status_)) {
    ending.exited = true;
    ending.exitCode = WEXITSTATUS(status_);
  } else if (ended_ && WIFSIGNALED(status_)) {
    ending.signal = WTERMSIG(status_);
  }
  ending.peakResidentKb = peakResidentKb_;
  ending.elapsed = std::chrono::duration_cast<Milliseconds>(finished_ - started_);
  ending.out = terminal_ != nullptr ? terminal_->Output() : outText_;
  ending.err = errText_;
  return ending;
}

Ending RunToEnd(const Launch& launch, Milliseconds limit) {
  ChildProcess child(launch);
  return child.Wait(limit);
}

namespace {

const char* const SetprivPaths[] = {"/usr/bin/setpriv", "/bin/setpriv"};

std::string SetprivPath() {
  for (const char* path : SetprivPaths) {
    if (access(path, X_OK) == 0) {
      return path;
    }
  }
  return {};
}

}  // namespace

bool RunningAsRoot() {
  return geteuid() == 0;
}

std::string UnprivilegedUnavailable() {
  return RunningAsRoot() && SetprivPath().empty()
             ? "running as root and no setpriv to run the program as nobody"
             : "";
}

// Program p with argument a becomes setpriv with its options, then --, p and a; the -- keeps p
// from being read as an option. UnprivilegedUnavailable must have returned an empty text before,
// or the program here is an empty path.
Launch AsUnprivileged(Launch launch) {
  if (!RunningAsRoot()) {
    return launch;
  }
  const std::string id = std::to_string(NobodyId);
  std::vector<std::string> arguments = {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--",
                                        launch.program};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  launch.program = SetprivPath();
  launch.arguments = std::move(arguments);
  return launch;
}

void GiveToNobody(const std::filesystem::path& path) {
  if (!RunningAsRoot()) {
    return;
  }
  // lchown changes a symbolic link itself, not what it points to. Together with symlink_status
  // below, this keeps the change of owner from leaving the given tree through a link.
  const auto give = [](const std::filesystem::path& one) {
    if (lchown(one.c_str(), NobodyId, NobodyId) != 0) {
      throw std::system_error(errno, std::generic_category(), "lchown " + one.string());
    }
  };
  give(path);
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      give(entry.path());
    }
  }
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> environment = entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view ours(*entry);
    const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
      // Names are compared with their equals sign, so an entry PATH=/x replaces our PATH= but
      // leaves PATHEXT= alone.
      return e.substr(0, e.find('=') + 1) == ours.substr(0, ours.find('=') + 1);
    });
    if (!replaced) {
      environment.emplace_back(ours);
    }
  }
  return environment;
}

std::vector<std::string> DesktopFreeEnvironment() {
  std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
  // A sanitized child reports to the same standards as the test run.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  return environment;
}

std::vector<std::string> ChildEnvironment(std::string_view videoDriver) {
  std::vector<std::string> environment = DesktopFreeEnvironment();
  // Goes in behind PATH, which DesktopFreeEnvironment puts first; begin() + 1 needs that entry to
  // be there.
  environment.insert(environment.begin() + 1, "SDL_VIDEODRIVER=" + std::string(videoDriver));
  return environment;
}

Milliseconds ChildTimeLimit() {
#ifdef VELDRAN_SLOW_CHILDREN
  return Milliseconds(30000);
#else
  return Milliseconds(5000);
#endif
}

}  // namespace veldran
