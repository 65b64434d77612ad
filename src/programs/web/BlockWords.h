#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "statistics/PointRun.h"
#include "study/PointTally.h"
#include "study/Study.h"

namespace veldran {

// A counted block as the words it travels in from a worker to the page:
// its number, runs, error squares, the count of its error runs and each
// run's index and marks, then the decided, error and unplaced counts by
// carrier and frame, the squares of marks by carrier and by frame, and the
// chain's runs and sums (zero unless the study explains its rates).
std::vector<std::uint64_t> BlockWords(const BlockCount& block);
// The block back from its words; throws std::invalid_argument for words
// that are not a block's.
BlockCount BlockOfWords(std::span<const std::uint64_t> words);

// A worker's side of a study: the blocks it is handed, counted by the
// study engine. The runs of the last few points it counted are kept, for a
// point's blocks tend to come to the same worker one after another.
class BlockCounter {
 public:
  explicit BlockCounter(Study study) : study_(std::move(study)) {}

  BlockCount Count(std::size_t point, std::uint64_t block);

 private:
  static constexpr std::size_t RunsKept = 4;
  const PointRun& RunOf(std::size_t point);

  Study study_;
  RunTableCache tables_;  // the parts the study's points share
  std::list<std::pair<std::size_t, std::unique_ptr<const PointRun>>> runs_;  // latest first
};

}  // namespace veldran
