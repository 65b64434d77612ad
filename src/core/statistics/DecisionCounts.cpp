/*
 * Sums decision tables cell by cell, and squares of error marks by carrier and by frame. The
 * squares come from a run's marks packed into one word, from which AddRun cuts each carrier and
 * each frame with a shift and a mask.
 */
#include "statistics/DecisionCounts.h"

#include <bit>

#include "run/RunDecisions.h"

namespace veldran {

namespace {

void AddTable(DecisionCounts::Table& sum, const DecisionCounts::Table& part) {
  for (std::size_t c = 0; c < sum.size(); ++c) {
    for (std::size_t f = 0; f < sum[c].size(); ++f) {
      sum[c][f] += part[c][f];
    }
  }
}

}  // namespace

void DecisionCounts::Add(const DecisionCounts& other) {
  AddTable(decided, other.decided);
  AddTable(errors, other.errors);
  AddTable(unplaced, other.unplaced);
}

namespace {

// The decision bits of carrier 1 in every decided frame, and of every
// carrier in the first decided frame.
constexpr std::uint64_t FirstCarrierBits = (std::uint64_t{1} << DecidedFrameCount) - 1;
// Has one bit per carrier, spaced DecidedFrameCount apart.
constexpr std::uint64_t FirstFrameBits = [] {
  std::uint64_t bits = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    bits |= std::uint64_t{1} << DecisionBit(h, FirstDecidedFrame);
  }
  return bits;
}();
// The shifts in AddRun rely on this layout: carrier 2 starts right after the last decided frame of
// carrier 1.
static_assert(DecisionBit(2, FirstDecidedFrame) == DecidedFrameCount, "carrier by carrier");

// Squares the number of set bits, not the word: three marks give 9.
std::uint64_t Squared(std::uint64_t bits) {
  const auto marks = static_cast<std::uint64_t>(std::popcount(bits));
  return marks * marks;
}

}  // namespace

void PartErrorSquares::AddRun(std::uint64_t wrong) {
  // A run without marks would add only zeros, so it can be left out.
  if (wrong == 0) {
    return;
  }
  for (std::size_t c = 0; c < carrier.size(); ++c) {
    // The shift binds tighter than &, so the carrier's bits move down to the lowest places before
    // the mask drops the other carriers.
    carrier[c] += Squared(wrong >> (DecidedFrameCount * c) & FirstCarrierBits);
  }
  for (std::size_t f = 0; f < frame.size(); ++f) {
    // Shifting by f brings frame f of every carrier onto the places of the first decided frame.
    frame[f] += Squared(wrong >> f & FirstFrameBits);
  }
}

void PartErrorSquares::Add(const PartErrorSquares& other) {
  for (std::size_t c = 0; c < carrier.size(); ++c) {
    carrier[c] += other.carrier[c];
  }
  for (std::size_t f = 0; f < frame.size(); ++f) {
    frame[f] += other.frame[f];
  }
}

std::uint64_t DecisionCounts::TotalErrors() const {
  std::uint64_t total = 0;
  for (const auto& carrier : errors) {
    for (const std::uint64_t count : carrier) {
      total += count;
    }
  }
  return total;
}

}  // namespace veldran
