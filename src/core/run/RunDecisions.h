#pragma once

#include <cstdint>

#include "common/RunConstants.h"

namespace veldran {

// The decisions of one counted run, carrier h of frame f (2 ... 4) at bit
// DecisionBit(h, f): whether it has a point on the phase plane, and whether
// that point is marked as an error. Only the carriers that send are marked.
struct RunDecisions {
  std::uint64_t placed = 0;
  std::uint64_t wrong = 0;

  friend bool operator==(const RunDecisions&, const RunDecisions&) = default;
};

constexpr int DecisionBit(std::int16_t h, std::int16_t f) {
  return DecidedFrameCount * (h - 1) + (f - FirstDecidedFrame);
}

}  // namespace veldran
