#pragma once

// Runs a built program as a child process, the way a user or a script starts
// it: in a chosen directory, with a chosen standard input, an environment of
// its own, and a time limit after which it is killed. Every program's
// process tests start their children here.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/TempFolder.h"

namespace veldran {

using Milliseconds = std::chrono::milliseconds;

// A pseudo-terminal that a child takes as its console: the test types on the
// master side and reads what the child shows there.
class PseudoTerminal {
 public:
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  // The terminal's mode as the child sees it.
  termios Mode() const;
  // Sends keys as if typed on the keyboard.
  void Type(std::string_view keys);
  // Takes what the child has shown so far into Output().
  void Drain();
  // Drains until Output() holds text, or the limit has passed.
  bool AwaitOutput(std::string_view text, Milliseconds limit);
  const std::string& Output() const { return output_; }
  // Reads what has been typed and not yet read by anyone, in character mode,
  // and puts the mode back as it was.
  std::string TakePendingInput();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string output_;
};

// What the child's standard input is.
enum class Input {
  Closed,    // no file descriptor 0 at all
  DevNull,   // /dev/null: at its end from the start
  Pipe,      // a pipe the test writes to and closes
  Terminal,  // the slave of a PseudoTerminal, also standard output and error
};

// For test names and messages.
void PrintTo(Input input, std::ostream* os);

struct Launch {
  std::string program{};
  std::vector<std::string> arguments{};
  std::filesystem::path workDir{};
  // NAME=value entries; the child inherits nothing else.
  std::vector<std::string> environment{};
  Input input = Input::DevNull;
  // For Input::Pipe: written at the start; the pipe is then closed unless
  // keepInputOpen asks to write more later.
  std::string inputBytes{};
  bool keepInputOpen = false;
  // For Input::Terminal. The child leads a new session with it as its
  // controlling terminal.
  PseudoTerminal* terminal = nullptr;
  // Standard output a pipe whose reader has gone before the child starts: a
  // write there fails with EPIPE (or the child dies of SIGPIPE), and
  // Ending::out stays empty.
  bool stdoutReaderGone = false;
  // A limit on the size of any file the child writes: the write past it
  // fails with EFBIG, as on a full disk.
  std::optional<rlim_t> fileSizeLimit{};
};

// How the child ended.
struct Ending {
  bool timedOut = false;
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
  long peakResidentKb = 0;
  Milliseconds elapsed{0};
  std::string out;  // standard output, or all the terminal showed
  std::string err;  // standard error (empty on a terminal)

  bool ExitedWith(int code) const { return exited && code == exitCode; }
  bool KilledBy(int sig) const { return !exited && !timedOut && signal == sig; }
  // For failure messages: status, time and everything the child printed.
  std::string Describe() const;
};

class ChildProcess {
 public:
  explicit ChildProcess(const Launch& launch);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and reaped.
  ~ChildProcess();

  pid_t Pid() const { return pid_; }
  // Bytes written to standard output that nobody has read yet.
  int UnreadOutput() const;
  void WriteInput(std::string_view bytes);
  void CloseInput();
  void Signal(int signal);

  // Keeps watching the child for the whole period; false as soon as it ends.
  bool RunsFor(Milliseconds period);
  // Keeps watching the child until its standard output (or the terminal)
  // holds text; false when it ends without it or the limit has passed.
  bool AwaitOutput(std::string_view text, Milliseconds limit);
  // Waits for the end; after the limit the child is killed and the ending
  // is marked as timed out.
  Ending Wait(Milliseconds limit);
  // Kills a child that is expected to be still running and reports it.
  Ending Kill();

 private:
  bool Reap(int options);
  void DrainOutput(int timeoutMs);
  Ending Result() const;

  PseudoTerminal* terminal_ = nullptr;
  pid_t pid_ = -1;
  int input_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool ended_ = false;
  bool timedOut_ = false;
  int status_ = 0;
  long peakResidentKb_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point finished_;
  std::string outText_;
  std::string errText_;
};

// Starts the child and waits for its end, killing it at the limit.
Ending RunToEnd(const Launch& launch, Milliseconds limit);

// For a test whose point is a permission that the user lacks: root may read
// and write whatever the mode bits say, so a check that passes as root
// proves nothing. When this process is root (as in CI) the child runs as
// nobody instead (user and group 65534, no other groups) through setpriv,
// and the files it must reach are given to nobody first (GiveToNobody);
// otherwise the launch is as it is.
inline constexpr unsigned NobodyId = 65534;
bool RunningAsRoot();
Launch AsUnprivileged(Launch launch);
// Makes nobody the owner of the path and of everything below it, when this
// process is root; the folders above it must let others through.
void GiveToNobody(const std::filesystem::path& path);
// Why a child cannot be run without privileges here (no setpriv for root),
// or empty.
std::string UnprivilegedUnavailable();

// This process's own environment with the given NAME=VALUE entries in place
// of those of their names, or added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

// The environment of a child: a plain PATH and the sanitizer settings of the
// test run, nothing from the user's desktop and no SDL video driver named:
// SDL then chooses its driver on its own, as on a user's machine.
std::vector<std::string> DesktopFreeEnvironment();

// The same with the given SDL video driver named in SDL_VIDEODRIVER.
std::vector<std::string> ChildEnvironment(std::string_view videoDriver);

// How long a child may take before it counts as hanging. Sanitized builds
// run several times slower.
Milliseconds ChildTimeLimit();

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
using TempDir = TempFolder;

}  // namespace veldran
