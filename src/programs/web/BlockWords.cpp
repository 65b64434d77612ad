/*
 * Flattens a counted block into a row of 64-bit words and rebuilds it, and counts blocks on
 * request. BlockWords and BlockOfWords must walk the fields in the same order, since the words
 * carry no tags and only the error runs vary in number. BlockCounter answers each Count from a
 * small list of prepared runs, building one when its point is not there.
 */
#include "web/BlockWords.h"

#include <stdexcept>

namespace veldran {

namespace {

constexpr std::size_t HeadWords = 4;  // block, runs, error squares, error runs
constexpr std::size_t TableWords = CarrierCount * DecidedFrameCount;
// The squares by carrier and by frame, and the chain's runs and sums.
constexpr std::size_t SquareWords = CarrierCount + DecidedFrameCount;
// One word for the runs, five a step and four a pair, with one pair fewer than steps: three steps
// would take 1 + 15 + 8 = 24. A sum added to PutChain must be added here and in TakeChain too.
constexpr std::size_t ChainWords = 1 + 5 * ChainSteps + 4 * (ChainSteps - 1);

void PutChain(const ChainCounts& chain, std::vector<std::uint64_t>& words) {
  words.push_back(chain.runs);
  for (const StepSums& s : chain.steps) {
    words.insert(words.end(),
                 {s.errors, s.decided, s.errorSquares, s.errorsTimesDecided, s.decidedSquares});
  }
  for (const StepPairSums& p : chain.pairs) {
    words.insert(words.end(), {p.errorsErrors, p.errorsDecided, p.decidedErrors, p.decidedDecided});
  }
}

void TakeChain(std::span<const std::uint64_t> words, ChainCounts& chain) {
  chain.runs = words[0];
  std::size_t at = 1;
  for (StepSums& s : chain.steps) {
    s = {words[at], words[at + 1], words[at + 2], words[at + 3], words[at + 4]};
    at += 5;
  }
  for (StepPairSums& p : chain.pairs) {
    p = {words[at], words[at + 1], words[at + 2], words[at + 3]};
    at += 4;
  }
}

void PutTable(const DecisionCounts::Table& table, std::vector<std::uint64_t>& words) {
  for (const auto& carrier : table) {
    words.insert(words.end(), carrier.begin(), carrier.end());
  }
}

// Returns the words after the table, so that calls can be chained; the caller has already made
// sure there are enough.
std::span<const std::uint64_t> TakeTable(std::span<const std::uint64_t> words,
                                         DecisionCounts::Table& table) {
  for (auto& carrier : table) {
    for (auto& count : carrier) {
      count = words.front();
      words = words.subspan(1);
    }
  }
  return words;
}

}  // namespace

std::vector<std::uint64_t> BlockWords(const BlockCount& block) {
  std::vector<std::uint64_t> words{block.block, block.runs, block.errorSquares,
                                   block.errorRuns.size()};
  for (const ErrorRun& run : block.errorRuns) {
    words.push_back(run.run);
    words.push_back(run.marks);
  }
  PutTable(block.counts.decided, words);
  PutTable(block.counts.errors, words);
  PutTable(block.counts.unplaced, words);
  words.insert(words.end(), block.partSquares.carrier.begin(), block.partSquares.carrier.end());
  words.insert(words.end(), block.partSquares.frame.begin(), block.partSquares.frame.end());
  PutChain(block.chain, words);
  return words;
}

BlockCount BlockOfWords(std::span<const std::uint64_t> words) {
  // The order matters: words[3] can be read only once the head is there, and its bound keeps the
  // product below from wrapping. The exact size then covers every unchecked read that follows.
  // With two error runs the tables start at word 4 + 2 * 2 = 8. Fields of equal size swapped on
  // one side would still pass.
  if (words.size() < HeadWords || words[3] > ErrorRunsKept ||
      words.size() != HeadWords + 2 * words[3] + 3 * TableWords + SquareWords + ChainWords) {
    throw std::invalid_argument("not the words of a counted block");
  }
  BlockCount block;
  block.block = words[0];
  block.runs = words[1];
  block.errorSquares = words[2];
  const std::size_t errorRuns = words[3];
  words = words.subspan(HeadWords);
  for (std::size_t i = 0; i < errorRuns; ++i) {
    block.errorRuns.push_back({words[0], words[1]});
    words = words.subspan(2);
  }
  words = TakeTable(words, block.counts.decided);
  words = TakeTable(words, block.counts.errors);
  words = TakeTable(words, block.counts.unplaced);
  for (std::uint64_t& squares : block.partSquares.carrier) {
    squares = words.front();
    words = words.subspan(1);
  }
  for (std::uint64_t& squares : block.partSquares.frame) {
    squares = words.front();
    words = words.subspan(1);
  }
  TakeChain(words, block.chain);
  return block;
}

const PointRun& BlockCounter::RunOf(std::size_t point) {
  for (auto kept = runs_.begin(); kept != runs_.end(); ++kept) {
    if (kept->first == point) {
      // Moves the node to the front without rebuilding or copying its run.
      runs_.splice(runs_.begin(), runs_, kept);
      return *runs_.front().second;
    }
  }
  // The back is the point unused for longest: after points 1, 2, 3, 4 and 1 again, point 5 drops
  // 2. A reference returned earlier dies with its entry.
  if (runs_.size() == RunsKept) {
    runs_.pop_back();
  }
  runs_.emplace_front(point, std::make_unique<const PointRun>(study_.PointSettings(point),
                                                              study_.Model(), tables_));
  return *runs_.front().second;
}

BlockCount BlockCounter::Count(std::size_t point, std::uint64_t block) {
  // Checked before RunOf, so that a bad request cannot push out a kept run.
  if (point >= study_.PointCount() || block >= study_.BlockCount()) {
    throw std::invalid_argument("no such block of the study");
  }
  return CountBlock(RunOf(point), study_, block);
}

}  // namespace veldran
