// The study counted on the calling thread alone, on threads the caller
// brings, and on the pool: the same counts, point by point, every way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "pool/StudyPool.h"
#include "study/tests/SmallStudy.h"

namespace veldran {
namespace {

void ExpectSameResult(const StudyResult& actual, const StudyResult& expected) {
  ASSERT_EQ(actual.points.size(), expected.points.size());
  for (std::size_t p = 0; p < expected.points.size(); ++p) {
    const PointTally& a = actual.points[p].tally;
    const PointTally& e = expected.points[p].tally;
    EXPECT_EQ(a.State(), e.State()) << "point " << p;
    EXPECT_EQ(a.Runs(), e.Runs()) << "point " << p;
    EXPECT_EQ(a.Counts(), e.Counts()) << "point " << p;
    EXPECT_EQ(a.FirstErrorRuns(), e.FirstErrorRuns()) << "point " << p;
    EXPECT_EQ(a.Blocks(), e.Blocks()) << "point " << p;
  }
}

// The points in the order they were reported finished.
class FinishOrder : public StudyListener {
 public:
  void PointFinished(std::size_t point, const PointResult&, double) override {
    points.push_back(point);
  }
  std::vector<std::size_t> points;
};

TEST(StudyPool, CountsWhatTheCallingThreadCountsAlone) {
  const Study study = SmallStudy();
  const std::atomic<bool> running{false};
  FinishOrder order;
  const StudyRun alone = CountStudy(study, Shard{}, running, order);
  EXPECT_FALSE(alone.interrupted);
  EXPECT_EQ(order.points, (std::vector<std::size_t>{0, 1, 2, 3}));
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    StudyListener quiet;
    ExpectSameResult(RunStudy(study, Shard{}, threads, running, quiet).result, alone.result);
  }
}

// Threads of the caller's own, each counting a few blocks at a time and
// coming back, as a Python caller or a browser's worker would.
TEST(StudyScheduler, CountsAShareOnTheCallersOwnThreads) {
  Study study = SmallStudy();
  study.minErrors = 0;
  const Shard share{2, 3};
  const std::atomic<bool> running{false};
  StudyListener quiet;
  const StudyRun alone = CountStudy(study, share, running, quiet);

  StudyScheduler scheduler(study, share, running);
  std::vector<std::thread> own;
  for (int t = 0; t < 2; ++t) {
    own.emplace_back([&scheduler] {
      while (scheduler.CountBlocks(2)) {
      }
    });
  }
  FinishOrder order;
  while (scheduler.Report(order, std::chrono::milliseconds(20))) {
  }
  for (std::thread& thread : own) {
    thread.join();
  }
  const StudyRun shared = scheduler.Finish(order);
  EXPECT_EQ(order.points, (std::vector<std::size_t>{0, 1, 2, 3}));
  ExpectSameResult(shared.result, alone.result);
}

// A listener is told outside the scheduler's lock, so it may call the
// scheduler itself: here it counts the next block on the watching thread,
// as a front end with one thread does.
class CountsWhenTold : public StudyListener {
 public:
  explicit CountsWhenTold(StudyScheduler& scheduler) : scheduler_(scheduler) {}
  void PointFinished(std::size_t point, const PointResult&, double) override {
    points.push_back(point);
    scheduler_.CountBlocks(1);
  }
  void Progress(const StudyProgress&) override { scheduler_.CountBlocks(1); }
  std::vector<std::size_t> points;

 private:
  StudyScheduler& scheduler_;
};

TEST(StudyScheduler, TellsItsListenersOutsideItsLock) {
  const Study study = SmallStudy();
  const std::atomic<bool> running{false};
  StudyListener quiet;
  const StudyRun alone = CountStudy(study, Shard{}, running, quiet);

  StudyScheduler scheduler(study, Shard{}, running);
  CountsWhenTold listener(scheduler);
  while (scheduler.Report(listener, std::chrono::milliseconds(0))) {
  }
  const StudyRun counted = scheduler.Finish(listener);
  EXPECT_EQ(listener.points, (std::vector<std::size_t>{0, 1, 2, 3}));
  ExpectSameResult(counted.result, alone.result);
}

TEST(StudyScheduler, TakesNoBlockOnceAStopIsRequested) {
  const std::atomic<bool> stopped{true};
  StudyListener quiet;
  const StudyRun run = CountStudy(SmallStudy(), Shard{}, stopped, quiet);
  EXPECT_TRUE(run.interrupted);
  for (const PointResult& point : run.result.points) {
    EXPECT_EQ(point.tally.State(), PointState::NotRun);
  }
}

// Takes one copy of the result as counted so far, at the report asked for.
class TakesACopy : public StudyListener {
 public:
  explicit TakesACopy(int report) : report_(report) {}
  bool WantsCounted() override { return ++reports_ == report_; }
  void Counted(const StudyResult& counted) override { copy = counted; }
  std::optional<StudyResult> copy;

 private:
  int report_;
  int reports_ = 0;
};

// A copy taken while the study runs is what an interruption at that moment
// leaves; counted on from it, on any number of threads, the study ends as
// if it had never stopped. Counted on from its complete result, nothing is
// left to count.
TEST(StudyScheduler, GoesOnFromACopyOfWhatWasCounted) {
  Study study = SmallStudy();
  for (const Shard shard : {Shard{}, Shard{2, 3, true}}) {
    SCOPED_TRACE(testing::Message() << "shard " << shard.index << "/" << shard.count);
    const std::atomic<bool> running{false};
    StudyListener quiet;
    const StudyRun alone = CountStudy(study, shard, running, quiet);
    for (const int report : {1, 2, 3}) {
      TakesACopy listener(report);
      CountStudy(study, shard, running, listener);
      ASSERT_TRUE(listener.copy) << report;
      EXPECT_TRUE(listener.copy->Partial()) << report;
      for (const unsigned threads : {1u, 3u}) {
        ExpectSameResult(RunStudy(*listener.copy, threads, running, quiet).result, alone.result);
      }
    }
    FinishOrder order;
    const StudyRun again = RunStudy(alone.result, 2, running, order);
    EXPECT_EQ(order.points, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_FALSE(again.interrupted);
    ExpectSameResult(again.result, alone.result);
  }
}

// A system that can start only so many threads: the pool goes on with those
// it got (the calling thread alone when it got none), says why no more
// started, and counts the same.
TEST(StudyPool, GoesOnWithTheThreadsThatStarted) {
  const Study study = SmallStudy();
  const std::atomic<bool> running{false};
  StudyListener quiet;
  const StudyRun alone = CountStudy(study, Shard{}, running, quiet);
  for (const unsigned startable : {0u, 1u, 2u}) {
    SCOPED_TRACE(testing::Message() << startable << " threads can start");
    unsigned started = 0;
    const ThreadStarter scarce = [&started, startable](std::function<void()> work) {
      if (started == startable) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return StartThread(std::move(work));
    };
    const StudyRun run = RunStudy(study, Shard{}, 6, running, quiet, scarce);
    EXPECT_EQ(run.threads, std::max(1u, startable));
    EXPECT_EQ(run.threadFailure,
              std::make_error_code(std::errc::resource_unavailable_try_again).message());
    EXPECT_FALSE(run.interrupted);
    ExpectSameResult(run.result, alone.result);
  }
}

// No more threads than blocks to count, and never more than 1024.
TEST(StudyPool, StartsOnlyThreadsThatFindWork) {
  Study study = SmallStudy();  // four points of three blocks
  EXPECT_EQ(ThreadsWorthStarting(study, Shard{}, 100000), 12u);
  EXPECT_EQ(ThreadsWorthStarting(study, Shard{}, 5), 5u);
  EXPECT_EQ(ThreadsWorthStarting(study, Shard{2, 3, true}, 100000), 4u);
  EXPECT_EQ(ThreadsWorthStarting(study, Shard{}, 0), 1u);
  study.runs = MostRuns;
  EXPECT_EQ(ThreadsWorthStarting(study, Shard{}, 4294967295u), MostThreads);
  EXPECT_EQ(ThreadsWorthStarting(study, Shard{65536, 65536, true}, 4294967295u), MostThreads);
}

// The pool's other work, items dealt out in batches: each done once on any
// number of threads, whatever threads could be started.
TEST(ForEachItem, DoesEveryItemOnceOnAnyThreads) {
  const auto never = [] { return true; };
  for (const unsigned threads : {1u, 4u, 5000u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::vector<std::atomic<int>> done(1000);
    EXPECT_TRUE(ForEachItem(
        done.size(), threads, 7, [&done](std::size_t i) { ++done[i]; },
        std::chrono::milliseconds(0), never));
    for (const std::atomic<int>& times : done) {
      EXPECT_EQ(times.load(), 1);
    }
  }
  const ThreadStarter none = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  std::size_t alone = 0;
  EXPECT_TRUE(ForEachItem(
      100, 8, 7, [&alone](std::size_t) { ++alone; }, std::chrono::milliseconds(0), never, none));
  EXPECT_EQ(alone, 100u);
}

// The calling thread's question stops the work between its batches; a
// failure in any thread stops the others and is thrown again.
TEST(ForEachItem, StopsWhenAskedOrWhenAThreadFails) {
  std::atomic<std::size_t> done{0};
  const auto count = [&done](std::size_t) { ++done; };
  EXPECT_FALSE(
      ForEachItem(1'000'000, 3, 1, count, std::chrono::milliseconds(0), [] { return false; }));
  EXPECT_LT(done.load(), 1'000'000u);
  const auto fail = [](std::size_t i) {
    if (i == 500) {
      throw std::runtime_error("item 500");
    }
  };
  EXPECT_THROW(
      ForEachItem(1'000'000, 3, 10, fail, std::chrono::milliseconds(0), [] { return true; }),
      std::runtime_error);
}

}  // namespace
}  // namespace veldran
