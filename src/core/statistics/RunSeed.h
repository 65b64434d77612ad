#pragma once

#include <cstdint>

#include "common/Random.h"

namespace veldran {

// The seed of run i (counted from 0) of every settings point, from the base
// seed B of the whole sweep: the 64-bit value x = B * 0x9E3779B97F4A7C15 +
// i + 1, wrapped modulo 2^64, passed through SplitMix64's output mixer
//
//   x ^= x >> 30;  x *= 0xBF58476D1CE4E5B9;
//   x ^= x >> 27;  x *= 0x94D049BB133111EB;
//   x ^= x >> 31;
//
// (all modulo 2^64). Running `veldran-snapshot --seed` with that value
// replays run i.
//
// The mixer is a bijection of the 64-bit words, so two runs share a seed
// only when their values of x coincide; for base seeds that differ by d
// that needs d * 0x9E3779B97F4A7C15 to come within the difference of the
// run indexes modulo 2^64, which no base seeds near each other do. The
// mixer also keeps the runs' generator streams apart: the generator steps
// its state by the same constant 0x9E3779B97F4A7C15, so without the mixer
// run i of base B + 1 would start where run i of base B takes its second
// draw and repeat that stream shifted by one.
constexpr std::uint64_t SeedOfRun(std::uint64_t baseSeed, std::uint64_t runIndex) {
  return SplitMixOutput(baseSeed * GoldenGamma + runIndex + 1u);
}

}  // namespace veldran
