// The study counted on the calling thread alone, on threads the caller
// brings, and on the pool: the same counts, point by point, every way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(StudyScheduler, TakesNoBlockOnceAStopIsRequested) {
  const std::atomic<bool> stopped{true};
  StudyListener quiet;
  const StudyRun run = CountStudy(SmallStudy(), Shard{}, stopped, quiet);
  EXPECT_TRUE(run.interrupted);
  for (const PointResult& point : run.result.points) {
    EXPECT_EQ(point.tally.State(), PointState::NotRun);
  }
}

}  // namespace
}  // namespace veldran
