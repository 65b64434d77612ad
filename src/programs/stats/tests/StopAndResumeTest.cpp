// veldran-stats stopped from outside and going on again: every signal it
// handles ends the count as Ctrl-C does and leaves no temporary file, a kill
// it cannot handle loses no more than its last checkpoint, and a study
// stopped at any moment and resumed gives the bytes of one never stopped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "StatsProcess.h"

namespace veldran::stats_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;

// SIGTERM (kill, timeout, a batch system's time limit), SIGHUP and SIGUSR1
// stop the count as Ctrl-C does: what was counted is written, marked
// partial, and the exit status is 128 and the signal's number.
class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, WritesWhatWasCountedAndEndsWithItsOwnStatus) {
  const int signal = GetParam();
  StatsDirectory dir;
  const Outcome outcome = StoppedLongStudy(dir.Path(), signal);
  EXPECT_TRUE(outcome.ExitedWith(128 + signal)) << outcome.Describe();
  EXPECT_THAT(outcome.out, HasSubstr("interrupted, the result is partial"));
  const json result = json::parse(ReadWholeFile(dir / "stats.json"));
  EXPECT_EQ(result["result"], "partial");
  EXPECT_EQ(result["points"][0]["state"], "interrupted");
  EXPECT_THAT(ReadWholeFile(dir / "stats.csv"), HasSubstr(",interrupted,"));
  EXPECT_THAT(dir.Files(), ::testing::ElementsAre("VELDRAN.txt", "stats.csv", "stats.json"));
}

// SIGINT is StatsInterrupt's.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGUSR1),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Watches a folder for new files by inotify, to act the moment one appears.
class NewFiles {
 public:
  explicit NewFiles(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0) {
      throw std::runtime_error("inotify");
    }
  }
  NewFiles(const NewFiles&) = delete;
  NewFiles& operator=(const NewFiles&) = delete;
  ~NewFiles() { close(fd_); }

  // Waits up to a moment for the next new files; their names.
  std::vector<std::string> Next(int milliseconds) {
    pollfd ready{fd_, POLLIN, 0};
    std::vector<std::string> names;
    if (poll(&ready, 1, milliseconds) <= 0) {
      return names;
    }
    alignas(inotify_event) std::array<char, 64 * 1024> events;
    const ssize_t size = read(fd_, events.data(), events.size());
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
      names.emplace_back(event->len > 0 ? event->name : "");
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return names;
  }

 private:
  int fd_;
};

// Signals sent while the part's temporary file is being written: the
// program is held still the moment the file appears, sent the signals and
// let go. One signal lets the write finish (the count is already whole); a
// second ends the process, and the temporary file goes with it.
struct WhileWriting {
  const char* name;
  std::vector<int> signals;
  bool partWritten;  // else the old part stays
};

void PrintTo(const WhileWriting& c, std::ostream* os) {
  *os << c.name;
}

class SignalWhileWriting : public ::testing::TestWithParam<WhileWriting> {};

TEST_P(SignalWhileWriting, LeavesNoTemporaryFile) {
  const WhileWriting& c = GetParam();
  // A part of some hundred blocks: some ten kilobytes to write and sync,
  // longer than the moment the program takes to be held.
  const std::vector<std::string> arguments = {"--runs",  "200000",   "--min-errors", "0",
                                              "--shard", "1/1",      "--threads",    "4",
                                              "--json",  "part.json"};
  for (int attempt = 0; attempt < 5; ++attempt) {
    StatsDirectory dir;
    WriteWholeFile(dir / "part.json", "the old part\n");
    NewFiles created(dir.Path());
    ChildProcess stats(StatsLaunch(STATS_EXE, arguments, dir.Path()));
    // The first temporary file is the check's before the count, made and
    // removed at once; the second is the part's.
    int temporaries = 0;
    while (temporaries < 2 && stats.RunsFor(0ms)) {
      for (const std::string& name : created.Next(20)) {
        temporaries += name.rfind("part.json.tmp-", 0) == 0 ? 1 : 0;
      }
    }
    const bool caught = temporaries >= 2;
    ASSERT_TRUE(caught) << stats.Wait(0ms).Describe();
    stats.Signal(SIGSTOP);
    if (!fs::exists(dir / "part.json") || ReadWholeFile(dir / "part.json") != "the old part\n" ||
        dir.Files().size() != 3) {
      stats.Signal(SIGCONT);
      continue;  // the write was over before the program stood still
    }
    for (const int signal : c.signals) {
      stats.Signal(signal);
    }
    stats.Signal(SIGCONT);
    const Outcome outcome = stats.Wait(30s);
    EXPECT_THAT(dir.Files(), ::testing::ElementsAre("VELDRAN.txt", "part.json"));
    if (c.partWritten) {
      EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
      EXPECT_EQ(json::parse(ReadWholeFile(dir / "part.json"))["result"], "shard");
    } else {
      EXPECT_TRUE(outcome.KilledBy(c.signals.back())) << outcome.Describe();
      EXPECT_EQ(ReadWholeFile(dir / "part.json"), "the old part\n");
    }
    return;
  }
  FAIL() << "the part was always written before the program could be held";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting,
                         ::testing::Values(WhileWriting{"OneSignal", {SIGTERM}, true},
                                           // Pending while it stands still, they come in the order
                                           // of their numbers: the second here is the later one.
                                           WhileWriting{"TwoSignals", {SIGHUP, SIGTERM}, false},
                                           WhileWriting{
                                               "CtrlCAndAnother", {SIGINT, SIGUSR1}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A study with points that take all their runs and points that stop in the
// middle of their blocks, counted in half a second on one thread.
const std::vector<std::string> Study = {
    "--sweep", "NoiseLevel=0,20,99", "--sweep", "PskOrder=2,8", "--runs", "100000", "--seed",
    "5",       "--min-errors",       "300"};

// One moment to stop the study at: how, when, on how many threads it was
// counted and is resumed, and whether as a whole or as a shard's part.
struct StopMoment {
  int signal;
  // When, as a share of the time the count takes: after it began (SIGKILL:
  // after its first checkpoint). The time is measured, so the moments fall
  // within the count however fast this build and machine count.
  double share;
  unsigned threads;
  unsigned resumeThreads;
  bool shard;
};

// Twenty moments drawn from a fixed seed, so every run of the tests stops
// the study at the same ones.
std::vector<StopMoment> StopMoments() {
  std::mt19937 draw(27);
  const int signals[] = {SIGINT, SIGTERM, SIGKILL};
  std::vector<StopMoment> moments;
  for (int i = 0; i < 20; ++i) {
    StopMoment moment;
    moment.signal = signals[draw() % 3];
    moment.share = static_cast<double>(draw() % 800) / 1000.0;
    moment.threads = 1 + draw() % 2;
    moment.resumeThreads = 1 + draw() % 6;
    moment.shard = draw() % 4 == 0;
    moments.push_back(moment);
  }
  return moments;
}

class StoppedAndResumed : public ::testing::TestWithParam<int> {};

TEST_P(StoppedAndResumed, GivesTheBytesOfTheStudyNeverStopped) {
  const StopMoment moment = StopMoments()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(testing::Message() << sigabbrev_np(moment.signal) << " at " << moment.share
                                  << " of the count on " << moment.threads
                                  << " threads, resumed on " << moment.resumeThreads
                                  << (moment.shard ? ", shard 2/3" : ""));
  StatsDirectory dir;
  const std::vector<std::string> study = moment.shard ? Joined(Study, {"--shard", "2/3"}) : Study;
  const auto files = [&](const std::string& name) {
    return moment.shard
               ? std::vector<std::string>{"--json", name + ".json"}
               : std::vector<std::string>{"--json", name + ".json", "--csv", name + ".csv"};
  };
  const Outcome whole =
      RunStats(Joined(Joined(study, files("whole")), {"--threads", "3"}), dir.Path());
  ASSERT_EQ(whole.exitCode, 0) << whole.Describe();

  const bool killed = moment.signal == SIGKILL;
  std::vector<std::string> stopped =
      Joined(Joined(study, files("stopped")), {"--threads", std::to_string(moment.threads)});
  if (killed) {
    stopped = Joined(stopped, {"--checkpoint", "0.1"});
  }
  ChildProcess stats(StatsLaunch(STATS_EXE, stopped, dir.Path()));
  ASSERT_TRUE(stats.AwaitOutput("runs/s\n", 20s)) << stats.Wait(0ms).Describe();
  const fs::path checkpoint = dir / "stopped.json.checkpoint";
  while (killed && !fs::exists(checkpoint) && stats.RunsFor(1ms)) {
  }
  // The count on these threads takes about as long as the whole one did on
  // three.
  const auto counting = whole.elapsed * 3 / static_cast<int>(moment.threads);
  stats.RunsFor(std::chrono::duration_cast<Milliseconds>(counting * moment.share));
  stats.Signal(moment.signal);
  const Outcome outcome = stats.Wait(30s);
  if (killed) {
    ASSERT_TRUE(outcome.KilledBy(SIGKILL) || outcome.ExitedWith(0)) << outcome.Describe();
  } else {
    ASSERT_TRUE(outcome.ExitedWith(128 + moment.signal) || outcome.ExitedWith(0))
        << outcome.Describe();
  }
  // Killed once the study was over, nothing is left to go on from but its
  // result.
  const fs::path resumed = killed && fs::exists(checkpoint) ? checkpoint : dir / "stopped.json";

  const Outcome again = RunStats(
      Joined(Joined(study, files("final")),
             {"--threads", std::to_string(moment.resumeThreads), "--resume", resumed.string()}),
      dir.Path());
  ASSERT_EQ(again.exitCode, 0) << again.Describe();
  EXPECT_EQ(ReadWholeFile(dir / "final.json"), ReadWholeFile(dir / "whole.json"));
  if (!moment.shard) {
    EXPECT_EQ(ReadWholeFile(dir / "final.csv"), ReadWholeFile(dir / "whole.csv"));
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, StoppedAndResumed, ::testing::Range(0, 20));

}  // namespace
}  // namespace veldran::stats_test
