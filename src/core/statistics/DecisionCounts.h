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

}  // namespace veldran
