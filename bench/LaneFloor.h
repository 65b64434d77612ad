#pragma once

#include <cstdint>
#include <span>

#include "lanes/LaneWidth.h"

namespace veldran::bench {

// Terms already at hand for the floor: any values of the right size.
struct FloorTerms {
  double cosKt[12][42];
  double sinKt[12][42];
};

// The work a counted run cannot avoid, for seeds.size() runs, `width` at a
// time (2, 4 or 8): its draws (SplitMix64, the rejection test, the
// remainders of those whose value is used), the multiply-adds of the
// synthesis of 12 carriers over a 42-sample window and of its correlation
// with the 12 carriers, the noise added and the division by 84, and in
// frames 2 to 4 the plane point's square root and division of each carrier,
// four frames a run. Nothing is looked up, rounded, checked or counted.
// Returns a sum of the results, so that none is left out.
double FloorRuns(LaneWidth width, const FloorTerms& terms, std::span<const std::uint64_t> seeds);

}  // namespace veldran::bench
