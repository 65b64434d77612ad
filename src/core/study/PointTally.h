#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "statistics/DecisionCounts.h"
#include "statistics/PointRun.h"
#include "study/Study.h"

namespace veldran {

// How many runs with an error mark a block and a point keep, for replay.
inline constexpr std::size_t ErrorRunsKept = 10;

// A run with at least one error mark: its index within the point (its seed
// is SeedOfRun(seed, run)) and how many marks it had.
struct ErrorRun {
  std::uint64_t run = 0;
  std::uint64_t marks = 0;

  friend bool operator==(const ErrorRun&, const ErrorRun&) = default;
};

// What one block of one point counted: a pure function of the point's
// settings, the seed and the block's number.
struct BlockCount {
  std::uint64_t block = 0;
  std::uint64_t runs = 0;
  DecisionCounts counts;
  // The sum over the block's runs of the square of each run's error marks:
  // what the design effect of runs as clusters needs besides the counts;
  // and the same by carrier and by frame.
  std::uint64_t errorSquares = 0;
  PartErrorSquares partSquares;
  // The chain's sums, in a study that explains its rates (zero otherwise).
  ChainCounts chain;
  std::vector<ErrorRun> errorRuns;  // the block's first ErrorRunsKept

  friend bool operator==(const BlockCount&, const BlockCount&) = default;
};

BlockCount CountBlock(const PointRun& point, const Study& study, std::uint64_t block);

// Where a point's counting ended.
enum class PointState {
  NotRun,            // no block was counted
  Interrupted,       // stopped by the user before the end
  MinErrorsReached,  // the error count reached --min-errors before the last block
  AllRuns,           // every block of its share was counted
};

// A point's blocks folded in index order under the stop rule: the point
// stops after the first block at which its error count reaches the
// minimum. Over a shard's share the same rule sees the share's blocks only;
// since those errors are a part of all the point's errors, a shard never
// stops before the whole point would have.
class PointTally {
 public:
  PointTally(const Study& study, Shard share, bool keepBlocks);

  bool Finished() const { return reachedMinErrors_ || nextBlock_ >= blockCount_; }
  // The block the tally takes next.
  std::uint64_t NextBlock() const { return nextBlock_; }
  // Takes the next block; only while not finished.
  void Fold(BlockCount block);
  // Takes the next `blocks` blocks of a whole study at once, given as their
  // sum: a point as a result written before holds it (its counts, runs,
  // squares and first error runs), to count on from there. The stop rule
  // is applied to the sum as Fold applies it to its last block. Only for a
  // tally of a whole study that keeps no blocks, while not finished, and
  // for no more blocks than the point has.
  void FoldSum(std::uint64_t blocks, const BlockCount& sum);

  PointState State() const;
  std::uint64_t Runs() const { return runs_; }
  std::uint64_t Errors() const { return errors_; }
  std::uint64_t BlocksFolded() const { return blocksFolded_; }
  std::uint64_t ErrorSquares() const { return errorSquares_; }
  const PartErrorSquares& PartSquares() const { return partSquares_; }
  const ChainCounts& Chain() const { return chain_; }
  const DecisionCounts& Counts() const { return counts_; }
  const std::vector<ErrorRun>& FirstErrorRuns() const { return firstErrorRuns_; }
  // Every block folded, when asked to keep them (a shard's partial result).
  std::vector<BlockCount> Blocks() const;

 private:
  std::uint64_t blockCount_;
  std::uint64_t minErrors_;
  Shard share_;
  bool keepBlocks_;
  std::uint64_t nextBlock_;
  bool reachedMinErrors_ = false;
  std::uint64_t runs_ = 0;
  std::uint64_t errors_ = 0;
  std::uint64_t blocksFolded_ = 0;
  std::uint64_t errorSquares_ = 0;
  PartErrorSquares partSquares_;
  ChainCounts chain_;
  DecisionCounts counts_;
  std::vector<ErrorRun> firstErrorRuns_;

  // A kept block in a quarter of the room: a block has at most BlockRuns
  // runs, so its counts fit 16 bits (a carrier's squares too, at most 9 a
  // run), its sums of squares and products 32, and its error runs are
  // numbered from its first run. A block that does not fit (read from a
  // file, say) is kept whole beside.
  struct KeptBlock {
    using Table = std::array<std::array<std::uint16_t, DecidedFrameCount>, CarrierCount>;
    struct KeptStep {
      std::array<std::uint32_t, 5> sums{};  // errors, decided, e^2, e d, d^2
      std::array<std::uint32_t, 4> pair{};  // with the step before: e e', e d', d e', d d'
    };
    std::uint64_t block = 0;
    std::uint16_t runs = 0;
    bool whole = false;
    bool chained = false;
    std::uint8_t errorRunCount = 0;
    std::uint32_t errorSquares = 0;
    std::array<std::uint16_t, CarrierCount> carrierSquares{};
    std::array<std::uint32_t, DecidedFrameCount> frameSquares{};
    std::array<KeptStep, ChainSteps> chain{};
    Table decided{};
    Table errors{};
    Table unplaced{};
    std::array<std::uint16_t, ErrorRunsKept> errorRunOffset{};
    std::array<std::uint8_t, ErrorRunsKept> errorRunMarks{};
  };
  static std::optional<KeptBlock> Compact(const BlockCount& block);
  static bool CompactChain(const BlockCount& block, KeptBlock& kept);
  static BlockCount Expanded(const KeptBlock& kept);
  static ChainCounts ExpandedChain(const KeptBlock& kept);
  void Add(const BlockCount& block, std::uint64_t blocks);
  std::vector<KeptBlock> kept_;
  std::vector<BlockCount> wholeBlocks_;
};

}  // namespace veldran
