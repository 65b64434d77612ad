#include "study/PointTally.h"

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "statistics/RunSeed.h"

namespace veldran {

BlockCount CountBlock(const PointRun& point, const Study& study, std::uint64_t block) {
  BlockCount count;
  count.block = block;
  count.runs = study.RunsInBlock(block);
  const std::uint64_t first = block * BlockRuns;
  std::vector<std::uint64_t> seeds(count.runs);
  for (std::uint64_t i = 0; i < count.runs; ++i) {
    seeds[i] = SeedOfRun(study.seed, first + i);
  }
  std::vector<std::uint8_t> marks(count.runs);
  point.CountRuns(seeds, count.counts, marks);
  for (std::uint64_t i = 0; i < count.runs; ++i) {
    const std::uint64_t runMarks = marks[i];
    count.errorSquares += runMarks * runMarks;
    if (runMarks > 0 && count.errorRuns.size() < ErrorRunsKept) {
      count.errorRuns.push_back({first + i, runMarks});
    }
  }
  return count;
}

PointTally::PointTally(const Study& study, Shard share, bool keepBlocks)
    : blockCount_(study.BlockCount()),
      minErrors_(study.minErrors),
      share_(share),
      keepBlocks_(keepBlocks),
      nextBlock_(share.FirstBlock()) {}

// The counts of `blocks` blocks, the next ones, added under the stop rule.
void PointTally::Add(const BlockCount& block, std::uint64_t blocks) {
  runs_ += block.runs;
  errors_ += block.counts.TotalErrors();
  errorSquares_ += block.errorSquares;
  blocksFolded_ += blocks;
  counts_.Add(block.counts);
  for (const ErrorRun& run : block.errorRuns) {
    if (firstErrorRuns_.size() < ErrorRunsKept) {
      firstErrorRuns_.push_back(run);
    }
  }
  nextBlock_ += blocks * share_.count;
  reachedMinErrors_ = minErrors_ > 0 && errors_ >= minErrors_;
}

void PointTally::FoldSum(std::uint64_t blocks, const BlockCount& sum) {
  if (blocks == 0) {
    return;
  }
  if (keepBlocks_ || share_.count != 1 || Finished() || blocks > blockCount_ - nextBlock_) {
    throw std::logic_error("a sum of blocks folded where it does not fit");
  }
  Add(sum, blocks);
}

void PointTally::Fold(BlockCount block) {
  if (Finished() || block.block != nextBlock_) {
    throw std::logic_error("block folded out of order");
  }
  Add(block, 1);
  if (keepBlocks_) {
    if (std::optional<KeptBlock> compact = Compact(block)) {
      kept_.push_back(*compact);
    } else {
      kept_.push_back({.block = block.block, .whole = true});
      wholeBlocks_.push_back(std::move(block));
    }
  }
}

namespace {

// A table of 16-bit counts, or nothing when one does not fit.
template <typename Narrow, typename Wide>
bool Narrowed(const Wide& wide, Narrow& narrow) {
  for (std::size_t c = 0; c < wide.size(); ++c) {
    for (std::size_t f = 0; f < wide[c].size(); ++f) {
      if (wide[c][f] > UINT16_MAX) {
        return false;
      }
      narrow[c][f] = static_cast<std::uint16_t>(wide[c][f]);
    }
  }
  return true;
}

template <typename Wide, typename Narrow>
void Widened(const Narrow& narrow, Wide& wide) {
  for (std::size_t c = 0; c < wide.size(); ++c) {
    for (std::size_t f = 0; f < wide[c].size(); ++f) {
      wide[c][f] = narrow[c][f];
    }
  }
}

}  // namespace

std::optional<PointTally::KeptBlock> PointTally::Compact(const BlockCount& block) {
  static_assert(sizeof(KeptBlock) <= 1024, "a shard keeps at most 1 KB a block");
  KeptBlock kept;
  kept.block = block.block;
  if (block.runs > UINT16_MAX || block.errorSquares > UINT32_MAX ||
      block.errorRuns.size() > ErrorRunsKept || !Narrowed(block.counts.decided, kept.decided) ||
      !Narrowed(block.counts.errors, kept.errors) ||
      !Narrowed(block.counts.unplaced, kept.unplaced)) {
    return std::nullopt;
  }
  kept.runs = static_cast<std::uint16_t>(block.runs);
  kept.errorSquares = static_cast<std::uint32_t>(block.errorSquares);
  const std::uint64_t first = block.block * BlockRuns;
  for (const ErrorRun& run : block.errorRuns) {
    if (run.run < first || run.run - first > UINT16_MAX || run.marks > UINT8_MAX) {
      return std::nullopt;
    }
    kept.errorRunOffset[kept.errorRunCount] = static_cast<std::uint16_t>(run.run - first);
    kept.errorRunMarks[kept.errorRunCount] = static_cast<std::uint8_t>(run.marks);
    ++kept.errorRunCount;
  }
  return kept;
}

BlockCount PointTally::Expanded(const KeptBlock& kept) {
  BlockCount block;
  block.block = kept.block;
  block.runs = kept.runs;
  block.errorSquares = kept.errorSquares;
  Widened(kept.decided, block.counts.decided);
  Widened(kept.errors, block.counts.errors);
  Widened(kept.unplaced, block.counts.unplaced);
  for (std::size_t i = 0; i < kept.errorRunCount; ++i) {
    block.errorRuns.push_back(
        {kept.block * BlockRuns + kept.errorRunOffset[i], kept.errorRunMarks[i]});
  }
  return block;
}

std::vector<BlockCount> PointTally::Blocks() const {
  std::vector<BlockCount> blocks;
  auto whole = wholeBlocks_.begin();
  for (const KeptBlock& kept : kept_) {
    blocks.push_back(kept.whole ? *whole++ : Expanded(kept));
  }
  return blocks;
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
