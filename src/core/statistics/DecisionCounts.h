#pragma once

#include <array>
#include <cstdint>

#include "common/RunConstants.h"
#include "receiver/CarrierDetection.h"
#include "settings/Settings.h"

namespace veldran {

// The frames whose decisions are counted: every frame that has a previous
// one to be compared with.
inline constexpr std::int16_t FirstDecidedFrame = 2;
inline constexpr std::int16_t DecidedFrameCount = FrameCount - FirstDecidedFrame + 1;

// The decisions of frames 2 ... 4 on the carriers that transmit, by carrier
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

// Whether a decision has a point on the phase plane, and is then right or
// wrong; one without is counted as unplaced.
inline bool HasPlanePoint(const CarrierDetection& detection) {
  return detection.AlignedMag > 0;
}

// Does carrier h (1 ... 12) send? All do, unless one harmonic plays solo.
constexpr bool Transmits(const Settings& settings, std::int16_t h) {
  return settings.SoloHarmonic == 0 || HarmonicOf(h) == settings.SoloHarmonic;
}

}  // namespace veldran
