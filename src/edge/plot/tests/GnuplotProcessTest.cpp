/*
 * Checks how RunGnuplot feeds a child its script, gathers the picture and the error text, enforces
 * its limits and cleans up afterwards. StandIn and Shell build the invocation that replaces
 * gnuplot, and LargeScript supplies input that forces reading and writing to overlap. Most tests
 * compare the whole error text, so a change to a message's wording must be made here as well.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plot/GnuplotProcess.h"
#include "plot/tests/TestEnvironment.h"

namespace veldran {
namespace {

using namespace std::chrono_literals;

// The child-process side of RunGnuplot, with small programs standing in for
// gnuplot: each misbehaves in one way that gnuplot might.

GnuplotInvocation StandIn(std::vector<std::string> arguments,
                          std::chrono::milliseconds timeLimit = 20s) {
  // Starts from the defaults, so what is not set here, such as imageLimit, keeps its usual value.
  GnuplotInvocation invocation;
  invocation.arguments = std::move(arguments);
  invocation.timeLimit = timeLimit;
  return invocation;
}

GnuplotInvocation Shell(const std::string& command, std::chrono::milliseconds timeLimit = 20s) {
  return StandIn({"sh", "-c", command}, timeLimit);
}

// More than any pipe holds, so that both sides must take turns.
std::string LargeScript() {
  // Grows to at least 8 MiB. The lines are numbered, so a piece lost or out of order shows when
  // the text is compared.
  std::string script;
  for (int line = 0; script.size() < (std::size_t{8} << 20); ++line) {
    script += "# line " + std::to_string(line) + " of a script longer than a pipe holds\n";
  }
  return script;
}

TEST(RunGnuplot, FeedsTheScriptAndReadsThePictureAtOnce) {
  const std::string script = LargeScript();
  // cat writes while it reads. A parent that sent the whole script before reading anything would
  // block on a full pipe, with cat blocked on the other.
  const GnuplotResult result = RunGnuplot(script, StandIn({"cat"}));
  ASSERT_TRUE(result.ok) << result.error;
  // A plain truth check, because EXPECT_EQ would print both 8 MiB texts on a mismatch.
  EXPECT_TRUE(result.image == script) << result.image.size() << " bytes back";
}

TEST(RunGnuplot, DrainsAChattyErrorStreamWhileFeedingTheScript) {
  const std::string script = LargeScript();
  // Four million bytes go to the error stream before cat reads any of the script, so the parent
  // must empty that stream while its own writing is stalled.
  const GnuplotResult result =
      RunGnuplot(script, Shell("head -c 4000000 /dev/zero | tr '\\0' w >&2; cat"));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.image == script) << result.image.size() << " bytes back";
}

TEST(RunGnuplot, TellsHowTheProgramFailed) {
  // Most commands read the whole script first, so that stopping early is not what gets reported.
  // The first case shows blank lines dropped, the others trimmed and joined by " / "; the second
  // shows that only four of six messages are kept.
  const struct {
    const char* command;
    std::string error;
  } cases[] = {
      {"cat >/dev/null; printf '\\n   line 3: undefined variable: x \\n\\n\\t second\\n' >&2; "
       "exit 1",
       "sh failed with exit status 1: line 3: undefined variable: x / second"},
      {"cat >/dev/null; for i in 1 2 3 4 5 6; do echo \"message $i\" >&2; done; exit 3",
       "sh failed with exit status 3: message 1 / message 2 / message 3 / message 4"},
      {"cat >/dev/null; kill -TERM $$", "sh was killed by signal 15 (Terminated)"},
      {"cat >/dev/null", "sh wrote no picture"},
      {"cat >/dev/null; echo 'warning: nothing to plot' >&2",
       "sh wrote no picture: warning: nothing to plot"},
      // It drew something, but not from the whole script.
      {"exec </dev/null; echo picture", "sh stopped reading its script before the end"},
  };
  const std::string script = LargeScript();
  for (const auto& c : cases) {
    const GnuplotResult result = RunGnuplot(script, Shell(c.command));
    EXPECT_FALSE(result.ok) << c.command;
    EXPECT_EQ(result.error, c.error) << c.command;
  }
}

TEST(RunGnuplot, StopsAProgramThatOutlivesTheTimeLimit) {
  // The first program leaves the parent stuck with an unread script. The second closes all its
  // streams at once, so the limit must also cover the wait for its exit.
  const struct {
    const char* what;
    GnuplotInvocation invocation;
  } cases[] = {
      {"never reads", StandIn({"sleep", "30"}, 300ms)},
      {"closes its streams and lingers", Shell("exec >&- 2>&- <&-; sleep 30", 300ms)},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const GnuplotResult result = RunGnuplot(LargeScript(), c.invocation);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.error,
              c.invocation.arguments[0] + " did not finish within 300 ms and was stopped")
        << c.what;
    // Far below the 30 seconds of the sleep, so waiting for the program to end by itself would
    // fail, while a slow machine has room.
    EXPECT_LT(took, 5s) << c.what;
  }
}

// True once the process is gone, or a zombie that only waits to be reaped,
// within a second.
bool Ended(pid_t pid) {
  // A hundred looks 10 ms apart make up the second.
  for (int look = 0; look < 100; ++look) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    std::string state;
    // The fields are the pid, the name in brackets and the state, so the second read into field
    // replaces the pid with the name. A name with a blank would shift the state; sleep has none. A
    // file that cannot be read means the process is gone.
    if (!(stat >> field >> field >> state) || state == "Z") {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

pid_t PidIn(const std::filesystem::path& file) {
  std::ifstream in(file);
  // Stays 0 when the file is missing, which the callers rule out before they use the pid.
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// A process the child leaves behind holding its output is not waited for,
// and does not outlive the plot; nor does one it started before it was
// stopped at the time limit.
TEST(RunGnuplot, NothingTheProgramStartedOutlivesIt) {
  const ScratchFolder folder;
  const std::string pidFile = (folder.path() / "left.pid").string();
  {
    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the output pipe and holds it open, so reading until the end of
    // the stream would take 30 seconds.
    const GnuplotResult result = RunGnuplot(
        "script", Shell("cat >/dev/null; echo picture; sleep 30 & echo $! > " + pidFile));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.image, "picture\n");
    const pid_t left = PidIn(pidFile);
    ASSERT_GT(left, 0);
    EXPECT_TRUE(Ended(left));
  }
  {
    // Here the second sleep keeps the shell itself running into the time limit. The pid file is
    // overwritten with the new background process.
    const GnuplotResult result =
        RunGnuplot("script", Shell("sleep 30 & echo $! > " + pidFile + "; sleep 30", 300ms));
    EXPECT_EQ(result.error, "sh did not finish within 300 ms and was stopped");
    const pid_t left = PidIn(pidFile);
    ASSERT_GT(left, 0);
    EXPECT_TRUE(Ended(left));
  }
}

TEST(RunGnuplot, StopsAProgramThatWritesTooMuch) {
  GnuplotInvocation invocation = StandIn({"head", "-c", "50000000", "/dev/zero"});
  // A limit of 1 MiB against 50 million bytes on offer.
  invocation.imageLimit = std::size_t{1} << 20;
  const GnuplotResult result = RunGnuplot("", invocation);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "head wrote more than 1 MiB and was stopped");
  // What had arrived before the limit is not handed out as a picture.
  EXPECT_TRUE(result.image.empty());
}

TEST(RunGnuplot, SaysHowToInstallGnuplotWhenItIsMissing) {
  const ScratchFolder empty;
  // Keeps the PATH below from being set to an empty text, which would not mean an empty folder.
  ASSERT_FALSE(empty.path().empty());
  const VariableSetTo path("PATH", empty.path().string());
  // Uses the default invocation, as the advice to install is about gnuplot itself.
  const GnuplotResult result = RunGnuplot("plot sin(x)\n");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "gnuplot not found on the PATH: install gnuplot-nox to draw plots");
}

TEST(RunGnuplot, SaysWhyAProgramCouldNotStart) {
  const ScratchFolder folder;
  const std::string notExecutable = (folder.path() / "gnuplot").string();
  // Mode 0644 has no execute bit, so starting the file is refused even for root.
  const int fd = open(notExecutable.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  const GnuplotResult result = RunGnuplot("", StandIn({notExecutable}));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "could not start " + notExecutable + ": Permission denied");
}

TEST(RunGnuplot, ABrokenPipeLeavesTheSignalStateAsItWas) {
  // A null new action only reads the present one.
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  // Writing to a child that has stopped reading raises SIGPIPE, whose default action would end the
  // test program.
  const GnuplotResult result = RunGnuplot(LargeScript(), Shell("exec </dev/null; echo picture"));
  EXPECT_EQ(result.error, "sh stopped reading its script before the end");

  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigset_t blocked;
  // With a null set the mask is read and not changed.
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_EQ(sigismember(&blocked, SIGPIPE), 0);
  sigset_t pending;
  // A SIGPIPE blocked during the write and never consumed would still be pending here, and would
  // strike once unblocked.
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(RunGnuplot, TheProgramSeesNoDescriptorButItsStandardStreams) {
  // Left open across exec on purpose, as a careless caller might.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  const std::string fd = std::to_string(leaked);
  // The shell tests its own entries under /proc/self/fd, so the answer shows what is open in the
  // child after exec, not in the parent.
  const GnuplotResult result =
      RunGnuplot("script", Shell("cat >/dev/null; for fd in 0 1 2 " + fd +
                                 "; do if [ -e /proc/self/fd/$fd ]; then echo \"$fd open\"; "
                                 "else echo \"$fd closed\"; fi; done"));
  close(leaked);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.image, "0 open\n1 open\n2 open\n" + fd + " closed\n");
}

}  // namespace
}  // namespace veldran
