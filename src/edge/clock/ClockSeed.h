#pragma once

#include <cstdint>

namespace veldran {

// A seed for the run's generator from the time of day, in nanoseconds: a
// new seed on every run.
std::uint64_t ClockSeed();

}  // namespace veldran
