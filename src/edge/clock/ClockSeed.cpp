/*
 * Turns the system clock's time since its epoch into a 64-bit count of nanoseconds.
 */
#include "clock/ClockSeed.h"

#include <chrono>

namespace veldran {

std::uint64_t ClockSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace veldran
