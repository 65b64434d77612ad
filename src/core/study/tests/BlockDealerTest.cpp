#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "SmallStudy.h"
#include "statistics/PointRun.h"
#include "study/BlockDealer.h"

namespace veldran {
namespace {

struct Counted {
  std::size_t point;
  BlockCount block;
};

// The block of a task counted, as any counter would.
Counted CountTask(const Study& study, const BlockTask& task) {
  const PointRun run(study.PointSettings(task.point));
  return {task.point, CountBlock(run, study, task.block)};
}

// Every point's counts, state and runs, for comparing two results.
std::vector<std::tuple<std::uint64_t, std::uint64_t, PointState>> Summary(const StudyResult& r) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, PointState>> summary;
  for (const PointResult& point : r.points) {
    summary.emplace_back(point.tally.Runs(), point.tally.Errors(), point.tally.State());
  }
  return summary;
}

// Deals the study to `counters` counters, each holding at most one block,
// and brings the counted blocks back in an order the generator picks.
StudyResult Dealt(const Study& study, unsigned counters, std::uint32_t order) {
  BlockDealer dealer(study, Shard{});
  std::mt19937 pick(order);
  std::vector<Counted> inHand;
  for (;;) {
    while (inHand.size() < counters) {
      const BlockTask task = dealer.Next();
      if (task.kind != BlockTask::Count) {
        break;
      }
      inHand.push_back(CountTask(study, task));
    }
    if (inHand.empty()) {
      EXPECT_EQ(dealer.Next().kind, BlockTask::Done);
      return dealer.TakeResult();
    }
    const std::size_t back = order == 0 ? 0 : pick() % inHand.size();
    dealer.Deliver(inHand[back].point, std::move(inHand[back].block));
    inHand.erase(inHand.begin() + static_cast<std::ptrdiff_t>(back));
  }
}

TEST(BlockDealer, GivesTheSameResultForAnyCountersAndAnyOrderOfReturn) {
  const Study study = SmallStudy();
  const auto inOrder = Summary(Dealt(study, 1, 0));
  EXPECT_EQ(std::get<2>(inOrder[1]), PointState::MinErrorsReached);
  EXPECT_EQ(std::get<2>(inOrder[0]), PointState::AllRuns);
  for (const unsigned counters : {2u, 3u, 8u}) {
    for (const std::uint32_t order : {1u, 2u, 3u}) {
      EXPECT_EQ(Summary(Dealt(study, counters, order)), inOrder) << counters << " " << order;
    }
  }
}

TEST(BlockDealer, HoldsBackAPointNotMeasuredYetAndDropsBlocksPastItsStop) {
  Study study = SmallStudy();
  study.sweeps = {SweepOf("NoiseLevel", {60})};
  study.minErrors = 1;
  BlockDealer dealer(study, Shard{});
  const BlockTask first = dealer.Next();
  ASSERT_EQ(first.kind, BlockTask::Count);
  EXPECT_EQ(first.block, 0u);
  // One block in hand of a point with no count yet: the next must wait.
  EXPECT_EQ(dealer.Next().kind, BlockTask::Wait);
  Counted counted = CountTask(study, first);
  ASSERT_GT(counted.block.counts.TotalErrors(), 0u);
  EXPECT_TRUE(dealer.Deliver(0, std::move(counted.block)));
  EXPECT_TRUE(dealer.Finished(0));
  EXPECT_EQ(dealer.Next().kind, BlockTask::Done);
  // A block counted beyond the stop changes nothing.
  Counted late = CountTask(study, {BlockTask::Count, 0, 1});
  EXPECT_FALSE(dealer.Deliver(0, std::move(late.block)));
  EXPECT_EQ(dealer.Point(0).tally.Runs(), 1024u);
  EXPECT_EQ(dealer.RunsLeft(), 0);
}

}  // namespace
}  // namespace veldran
