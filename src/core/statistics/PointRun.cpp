/*
 * Counts the decisions of simulation runs, one run per seed, into totals by carrier and frame. A
 * PointRun fixes the settings, model and lane width when built; its counting methods are const and
 * add to totals the caller owns, so seeds can be spread over several calls. Runs come back as
 * words with one bit per carrier and frame, which AddDecisions turns into counts. With a chain
 * model, AddChain first counts the steps of each run, and the last step's decisions then take the
 * ordinary path.
 */
#include "statistics/PointRun.h"

#include <array>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lanes/LaneRuns.h"
#include "run/SimulationRun.h"

namespace veldran {

namespace {

// The decision bits of every carrier that sends.
std::uint64_t SendingBits(const Settings& settings) {
  std::uint64_t bits = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
      bits |= Transmits(settings, h) ? std::uint64_t{1} << DecisionBit(h, f) : 0;
    }
  }
  return bits;
}

// Adds one to the count of every set bit.
void CountBits(std::uint64_t bits, std::array<std::uint64_t, 64>& counts) {
  // Clearing the lowest set bit each time makes the cost follow the number of set bits, not the
  // word's width: 0b1010 adds one to counts[1], then one to counts[3], and stops.
  for (; bits != 0; bits &= bits - 1) {
    ++counts[static_cast<std::size_t>(std::countr_zero(bits))];
  }
}

// The decisions of many runs added to the counts. Nearly every decision has
// its point, and few are wrong: the bits that are not placed and those that
// are wrong are counted one by one, the placed ones as the rest.
void AddDecisions(const Settings& settings, std::span<const RunDecisions> decisions,
                  DecisionCounts& counts, std::span<std::uint8_t> marks,
                  PartErrorSquares* partSquares) {
  const std::uint64_t sending = SendingBits(settings);
  std::array<std::uint64_t, 64> unplaced{};
  std::array<std::uint64_t, 64> wrong{};
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    // The mask matters because the complement also sets the bits of silent carriers and unused
    // positions.
    CountBits(~decisions[i].placed & sending, unplaced);
    CountBits(decisions[i].wrong, wrong);
    // An empty span means no marks are wanted; otherwise it needs an entry for each run, in the
    // order of the decisions.
    if (!marks.empty()) {
      marks[i] = static_cast<std::uint8_t>(std::popcount(decisions[i].wrong));
    }
    if (partSquares != nullptr) {
      partSquares->AddRun(decisions[i].wrong);
    }
  }
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
      const auto bit = static_cast<std::size_t>(DecisionBit(h, f));
      if ((sending >> bit & 1) == 0) {
        continue;
      }
      const auto c = static_cast<std::size_t>(h - 1);
      const auto frame = static_cast<std::size_t>(f - FirstDecidedFrame);
      // A run adds at most one to unplaced[bit], so the subtraction cannot wrap: 1000 runs with 3
      // unplaced give 997 decided.
      counts.decided[c][frame] += decisions.size() - unplaced[bit];
      counts.unplaced[c][frame] += unplaced[bit];
      counts.errors[c][frame] += wrong[bit];
    }
  }
}

// Each run's errors and decisions in every step of the chain.
void AddChain(const Settings& settings, std::span<const ChainDecisions> decisions,
              ChainCounts& chain) {
  const std::uint64_t sending = SendingBits(settings);
  std::array<std::uint64_t, ChainSteps> errors{};
  std::array<std::uint64_t, ChainSteps> decided{};
  for (const ChainDecisions& run : decisions) {
    for (std::size_t s = 0; s < run.steps.size(); ++s) {
      // Both arrays are overwritten for each run, so AddRun receives one run's figures and not
      // running totals.
      errors[s] = static_cast<std::uint64_t>(std::popcount(run.steps[s].wrong));
      decided[s] = static_cast<std::uint64_t>(std::popcount(run.steps[s].placed & sending));
    }
    chain.AddRun(errors, decided);
  }
}

}  // namespace

// The constructors delegate until they reach the one that takes finished tables, so the width
// check there covers them all.
PointRun::PointRun(const Settings& settings, LaneWidth width)
    : PointRun(settings, CountedModel{}, width) {}

PointRun::PointRun(const Settings& settings, const CountedModel& model, LaneWidth width)
    : PointRun(RunTables(settings, model.CountedVariant()), model, width) {}

// Here the tables are built with what the shared cache returns for these settings.
PointRun::PointRun(const Settings& settings, const CountedModel& model, RunTableCache& shared,
                   LaneWidth width)
    : PointRun(RunTables(settings, shared.For(settings), model.CountedVariant()), model, width) {}

PointRun::PointRun(RunTables tables, const CountedModel& model, LaneWidth width)
    : tables_(std::move(tables)), model_(model), width_(width) {
  // Refusing an unsupported width at construction lets CountRuns pass width_ to the lane code
  // without testing it again.
  if (!ProcessorRuns(width)) {
    throw std::invalid_argument("this processor has no lanes of width " +
                                std::string(NameOf(width)));
  }
}

// A single seed goes through DecideRun, so neither the lane width nor the model's chain flag plays
// a part, and no marks or part squares are kept.
void PointRun::Count(std::uint64_t seed, DecisionCounts& counts) const {
  const RunDecisions decisions = DecideRun(tables_, seed);
  AddDecisions(tables_.settings, std::span(&decisions, 1), counts, {}, nullptr);
}

void PointRun::CountRuns(std::span<const std::uint64_t> seeds, DecisionCounts& counts,
                         std::span<std::uint8_t> marks) const {
  RunsCounted counted;
  // The caller's totals are copied in because counting adds to them, and copied back only at the
  // end, so an exception on the way leaves them as they were. The chain counts and part squares
  // gathered in the local object are dropped.
  counted.counts = counts;
  CountRuns(seeds, counted, marks);
  counts = counted.counts;
}

void PointRun::CountRuns(std::span<const std::uint64_t> seeds, RunsCounted& counted,
                         std::span<std::uint8_t> marks) const {
  // Entry i belongs to seeds[i] in both branches, which keeps the marks in seed order.
  std::vector<RunDecisions> decisions(seeds.size());
  if (model_.chain) {
    std::vector<ChainDecisions> chain(seeds.size());
    DecideChainRuns(tables_, width_, seeds, chain);
    AddChain(tables_.settings, chain, counted.chain);
    // Taking the last step from the chain's results spares a second simulation of the same seeds.
    constexpr std::size_t Own = ChainSteps - 1;  // the modem's own model
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      decisions[i] = chain[i].steps[Own];
    }
  } else {
    DecideRuns(tables_, width_, seeds, decisions);
  }
  AddDecisions(tables_.settings, decisions, counted.counts, marks, &counted.partSquares);
}

}  // namespace veldran
