/*
 * Counts a point's runs block by block and folds the block counts into running totals until the
 * stop rule or the last block ends the point. CountBlock touches no tally, while a tally takes
 * blocks strictly in the order NextBlock gives. Fold and FoldSum both go through Add, which moves
 * totals, position and stop flag together. A tally asked to keep its blocks also stores each one,
 * packed where its numbers fit and whole otherwise, and Blocks rebuilds them in fold order.
 */
#include "study/PointTally.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "statistics/RunSeed.h"

namespace veldran {

// Each seed comes from the run's index within the whole point, so block 2 starts at run 2048
// whichever shard counts it. The block must be below the study's BlockCount, or the subtraction in
// RunsInBlock wraps.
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
  RunsCounted counted;
  point.CountRuns(seeds, counted, marks);
  count.counts = counted.counts;
  count.partSquares = counted.partSquares;
  count.chain = counted.chain;
  // Marks are squared run by run before they are summed: runs with 3 and 1 marks add 9 + 1 = 10,
  // not 16.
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
  partSquares_.Add(block.partSquares);
  chain_.Add(block.chain);
  blocksFolded_ += blocks;
  counts_.Add(block.counts);
  for (const ErrorRun& run : block.errorRuns) {
    if (firstErrorRuns_.size() < ErrorRunsKept) {
      firstErrorRuns_.push_back(run);
    }
  }
  // The step is the shard count, so the tally stays on its own share: shard 2 of 3 starts at block
  // 1 and goes on to 4, then 7.
  nextBlock_ += blocks * share_.count;
  // A minimum of 0 turns the stop rule off; without that test such a point would stop after its
  // first block.
  reachedMinErrors_ = minErrors_ > 0 && errors_ >= minErrors_;
}

void PointTally::FoldSum(std::uint64_t blocks, const BlockCount& sum) {
  if (blocks == 0) {
    return;
  }
  // Finished must be tested before the subtraction: it rules out a nextBlock_ past blockCount_,
  // where the unsigned difference would wrap.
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
      // A placeholder holds the block's position in kept_ while the block itself goes to
      // wholeBlocks_. Both lists must grow together for Blocks to pair them again.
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

// A count in a narrower type, or false when it does not fit.
template <typename Narrow>
bool NarrowedTo(std::uint64_t wide, Narrow& narrow) {
  if (wide > std::numeric_limits<Narrow>::max()) {
    return false;
  }
  narrow = static_cast<Narrow>(wide);
  return true;
}

template <typename Narrow, std::size_t N>
bool NarrowedAll(const std::array<std::uint64_t, N>& wide, std::array<Narrow, N>& narrow) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!NarrowedTo(wide[i], narrow[i])) {
      return false;
    }
  }
  return true;
}

// A step's sums and those with the step before, in the order KeptStep keeps
// them.
std::array<std::uint64_t, 5> SumsOf(const StepSums& sums) {
  return {sums.errors, sums.decided, sums.errorSquares, sums.errorsTimesDecided,
          sums.decidedSquares};
}
std::array<std::uint64_t, 4> PairOf(const StepPairSums& pair) {
  return {pair.errorsErrors, pair.errorsDecided, pair.decidedErrors, pair.decidedDecided};
}

}  // namespace

std::optional<PointTally::KeptBlock> PointTally::Compact(const BlockCount& block) {
  static_assert(sizeof(KeptBlock) <= 1024, "a shard keeps at most 1 KB a block");
  KeptBlock kept;
  kept.block = block.block;
  // A single number that does not fit gives up the packed form for the whole block, so nothing is
  // cut off. The limit on error runs also keeps the loop below within the fixed arrays.
  if (block.runs > UINT16_MAX || block.errorSquares > UINT32_MAX ||
      block.errorRuns.size() > ErrorRunsKept || !Narrowed(block.counts.decided, kept.decided) ||
      !Narrowed(block.counts.errors, kept.errors) ||
      !Narrowed(block.counts.unplaced, kept.unplaced) ||
      !NarrowedAll(block.partSquares.carrier, kept.carrierSquares) ||
      !NarrowedAll(block.partSquares.frame, kept.frameSquares) || !CompactChain(block, kept)) {
    return std::nullopt;
  }
  kept.runs = static_cast<std::uint16_t>(block.runs);
  kept.errorSquares = static_cast<std::uint32_t>(block.errorSquares);
  const std::uint64_t first = block.block * BlockRuns;
  for (const ErrorRun& run : block.errorRuns) {
    // The first test keeps the subtraction in the second from wrapping. Block 2 starts at run
    // 2048, so its run 2053 is kept as offset 5.
    if (run.run < first || run.run - first > UINT16_MAX || run.marks > UINT8_MAX) {
      return std::nullopt;
    }
    kept.errorRunOffset[kept.errorRunCount] = static_cast<std::uint16_t>(run.run - first);
    kept.errorRunMarks[kept.errorRunCount] = static_cast<std::uint8_t>(run.marks);
    ++kept.errorRunCount;
  }
  return kept;
}

bool PointTally::CompactChain(const BlockCount& block, KeptBlock& kept) {
  const ChainCounts& chain = block.chain;
  if (chain == ChainCounts{}) {
    return true;
  }
  // The packed form has one run count for both block and chain, so a chain with a different one
  // could not be rebuilt from it.
  if (chain.runs != block.runs) {
    return false;
  }
  kept.chained = true;
  for (std::size_t s = 0; s < chain.steps.size(); ++s) {
    if (!NarrowedAll(SumsOf(chain.steps[s]), kept.chain[s].sums) ||
        (s > 0 && !NarrowedAll(PairOf(chain.pairs[s - 1]), kept.chain[s].pair))) {
      return false;
    }
  }
  return true;
}

ChainCounts PointTally::ExpandedChain(const KeptBlock& kept) {
  ChainCounts chain;
  if (!kept.chained) {
    return chain;
  }
  chain.runs = kept.runs;
  for (std::size_t s = 0; s < chain.steps.size(); ++s) {
    // The positions mirror SumsOf and PairOf; a change of order there must be made here too.
    const auto& sums = kept.chain[s].sums;
    chain.steps[s] = {sums[0], sums[1], sums[2], sums[3], sums[4]};
    if (s > 0) {
      const auto& pair = kept.chain[s].pair;
      chain.pairs[s - 1] = {pair[0], pair[1], pair[2], pair[3]};
    }
  }
  return chain;
}

BlockCount PointTally::Expanded(const KeptBlock& kept) {
  BlockCount block;
  block.block = kept.block;
  block.runs = kept.runs;
  block.errorSquares = kept.errorSquares;
  for (std::size_t c = 0; c < kept.carrierSquares.size(); ++c) {
    block.partSquares.carrier[c] = kept.carrierSquares[c];
  }
  for (std::size_t f = 0; f < kept.frameSquares.size(); ++f) {
    block.partSquares.frame[f] = kept.frameSquares[f];
  }
  block.chain = ExpandedChain(kept);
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
    // The iterator moves on only at a placeholder, so the n-th placeholder meets the n-th whole
    // block.
    blocks.push_back(kept.whole ? *whole++ : Expanded(kept));
  }
  return blocks;
}

PointState PointTally::State() const {
  // The end of the share is tested first, so a point that reaches its minimum on its last block
  // counts as AllRuns. So does a share without blocks, such as shard 3 of 3 when the point has
  // two.
  if (nextBlock_ >= blockCount_) {
    return PointState::AllRuns;
  }
  if (reachedMinErrors_) {
    return PointState::MinErrorsReached;
  }
  return blocksFolded_ == 0 ? PointState::NotRun : PointState::Interrupted;
}

}  // namespace veldran
