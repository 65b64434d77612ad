/*
 * Hands out block numbers point by point and folds the returned counts into each point's tally in
 * block order. Next moves a point's nextToHand forward, and Deliver moves the tally's NextBlock
 * after it; the gap between them is the work in hand, from which WorthCounting decides whether to
 * deal more.
 */
#include "study/BlockDealer.h"

#include <utility>

namespace veldran {

BlockDealer::BlockDealer(const Study& study, Shard shard)
    : BlockDealer(UncountedResult(study, shard)) {}

// The members read from start must be initialised before result_ takes it over, so result_ has to
// stay declared after them.
BlockDealer::BlockDealer(StudyResult start)
    : minErrors_(start.study.minErrors),
      blockCount_(start.study.BlockCount()),
      shard_(start.shard),
      shareRuns_(start.shard.RunsOf(start.study)),
      result_(std::move(start)) {
  for (const PointResult& point : result_.points) {
    const bool finished = point.tally.Finished();
    points_.push_back({finished, point.tally.NextBlock(), {}});
    if (!finished) {
      ++unfinished_;
      runsOfUnfinished_ += point.tally.Runs();
    }
  }
}

// Which blocks are counted depends on this, never the result.
bool BlockDealer::WorthCounting(std::size_t p) const {
  const PointTally& tally = result_.points[p].tally;
  if (minErrors_ == 0) {
    return true;
  }
  // Blocks of a shard lie shard_.count apart. With a minimum of 100 and 40 errors in 4 folded
  // blocks, 5 in hand promise 90 and another is dealt; 6 promise 100 and the point waits.
  const std::uint64_t inHand = (points_[p].nextToHand - tally.NextBlock()) / shard_.count;
  if (tally.BlocksFolded() == 0) {
    return inHand == 0;
  }
  const double errorsPerBlock =
      static_cast<double>(tally.Errors()) / static_cast<double>(tally.BlocksFolded());
  return static_cast<double>(tally.Errors()) + static_cast<double>(inHand) * errorsPerBlock <
         static_cast<double>(minErrors_);
}

BlockTask BlockDealer::Next() {
  const auto dealtOut = [this](const Dealt& point) {
    return point.finished || point.nextToHand >= blockCount_;
  };
  // Neither condition of dealtOut is ever undone, so points passed here need no second look.
  while (firstOpen_ < points_.size() && dealtOut(points_[firstOpen_])) {
    ++firstOpen_;
  }
  bool waiting = false;
  for (std::size_t p = firstOpen_; p < points_.size(); ++p) {
    Dealt& point = points_[p];
    if (dealtOut(point)) {
      continue;
    }
    if (!WorthCounting(p)) {
      waiting = true;
      continue;
    }
    const BlockTask task{BlockTask::Count, p, point.nextToHand};
    point.nextToHand += shard_.count;
    return task;
  }
  // Done can come while dealt blocks are still being counted; it only means there is none left to
  // hand out.
  return {waiting ? BlockTask::Wait : BlockTask::Done};
}

bool BlockDealer::Deliver(std::size_t p, BlockCount block) {
  Dealt& point = points_[p];
  PointTally& tally = result_.points[p].tally;
  if (point.finished) {
    return false;
  }
  point.early.emplace(block.block, std::move(block));
  const std::uint64_t runsBefore = tally.Runs();
  // If block 5 is due and 6 and 7 came early, delivering 5 folds all three, unless the tally
  // finishes on the way. The lookup is repeated because the erased iterator is no longer valid.
  for (auto next = point.early.find(tally.NextBlock());
       !tally.Finished() && next != point.early.end(); next = point.early.find(tally.NextBlock())) {
    tally.Fold(std::move(next->second));
    point.early.erase(next);
  }
  runsOfUnfinished_ += tally.Runs() - runsBefore;
  if (!tally.Finished()) {
    return false;
  }
  --unfinished_;
  // Runs() includes the runs just added above, so that addition has to come first.
  runsOfUnfinished_ -= tally.Runs();
  point.early.clear();
  point.finished = true;
  return true;
}

// Blocks in hand still count as left: 3 unfinished points of 1000 runs each with 400 folded give
// 2600.
double BlockDealer::RunsLeft() const {
  return static_cast<double>(unfinished_) * static_cast<double>(shareRuns_) -
         static_cast<double>(runsOfUnfinished_);
}

}  // namespace veldran
