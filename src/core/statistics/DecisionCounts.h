#pragma once

#include <array>
#include <cstdint>

#include "common/RunConstants.h"
#include "modem/FrameSynthesis.h"
#include "receiver/CarrierDetection.h"

namespace veldran {

// The decisions of the decided frames on the carriers that transmit (see
// Transmits and HasPlanePoint), by carrier
// and frame ([h - 1][f - 2]). A decision either has a point on the phase
// plane (aligned magnitude above 0) and is then right or wrong, or has none
// and is neither: those are kept apart, as "unplaced".
struct DecisionCounts {
  using Table = std::array<std::array<std::uint64_t, DecidedFrameCount>, CarrierCount>;

  Table decided{};   // decisions with a plane point
  Table errors{};    // of those, the ones marked as errors
  Table unplaced{};  // decisions without a plane point

  void Add(const DecisionCounts& other);
  std::uint64_t TotalErrors() const;

  friend bool operator==(const DecisionCounts&, const DecisionCounts&) = default;
};

// The sums over runs of the square of each run's error marks on one carrier
// (over its decided frames) and in one frame (over the carriers): what the
// design effect of a carrier's or a frame's total needs besides its counts,
// as the whole point's needs the sum of the squares of all a run's marks.
struct PartErrorSquares {
  std::array<std::uint64_t, CarrierCount> carrier{};
  std::array<std::uint64_t, DecidedFrameCount> frame{};

  // One run's error marks, bit DecisionBit(h, f) for carrier h in frame f.
  void AddRun(std::uint64_t wrong);
  void Add(const PartErrorSquares& other);

  friend bool operator==(const PartErrorSquares&, const PartErrorSquares&) = default;
};

}  // namespace veldran
