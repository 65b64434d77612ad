#include "study/PointTally.h"

#include <stdexcept>
#include <utility>

#include "statistics/RunSeed.h"

namespace veldran {

BlockCount CountBlock(const PointRun& point, const Study& study, std::uint64_t block) {
  BlockCount count;
  count.block = block;
  count.runs = study.RunsInBlock(block);
  const std::uint64_t first = block * BlockRuns;
  std::uint64_t errorsBefore = 0;
  for (std::uint64_t run = first; run < first + count.runs; ++run) {
    point.Count(SeedOfRun(study.seed, run), count.counts);
    const std::uint64_t errorsAfter = count.counts.TotalErrors();
    const std::uint64_t marks = errorsAfter - errorsBefore;
    count.errorSquares += marks * marks;
    if (marks > 0 && count.errorRuns.size() < ErrorRunsKept) {
      count.errorRuns.push_back({run, marks});
    }
    errorsBefore = errorsAfter;
  }
  return count;
}

PointTally::PointTally(const Study& study, Shard share, bool keepBlocks)
    : blockCount_(study.BlockCount()),
      minErrors_(study.minErrors),
      share_(share),
      keepBlocks_(keepBlocks),
      nextBlock_(share.FirstBlock()) {}

void PointTally::Fold(BlockCount block) {
  if (Finished() || block.block != nextBlock_) {
    throw std::logic_error("block folded out of order");
  }
  runs_ += block.runs;
  errors_ += block.counts.TotalErrors();
  errorSquares_ += block.errorSquares;
  ++blocksFolded_;
  counts_.Add(block.counts);
  for (const ErrorRun& run : block.errorRuns) {
    if (firstErrorRuns_.size() < ErrorRunsKept) {
      firstErrorRuns_.push_back(run);
    }
  }
  nextBlock_ += share_.count;
  reachedMinErrors_ = minErrors_ > 0 && errors_ >= minErrors_;
  if (keepBlocks_) {
    blocks_.push_back(std::move(block));
  }
}

PointState PointTally::State() const {
  if (nextBlock_ >= blockCount_) {
    return PointState::AllRuns;
  }
  if (reachedMinErrors_) {
    return PointState::MinErrorsReached;
  }
  return blocksFolded_ == 0 ? PointState::NotRun : PointState::Interrupted;
}

}  // namespace veldran
