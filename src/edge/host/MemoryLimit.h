#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "study/StudyArguments.h"

namespace veldran {

// The smaller of the memory available (MemAvailable in /proc/meminfo) and
// the memory.max of the process's control group and of every group above it;
// MemoryLimitVariable, when set, instead: a number of bytes, or of KiB, MiB,
// GiB or TiB with the suffix K, M, G or T. Nothing when none of them is
// known. A variable that is not a size gives the reason in `refusal`.
struct MemoryLimitFound {
  std::optional<MemoryLimit> limit;
  std::string refusal;
};
MemoryLimitFound FindMemoryLimit();

// NUMBER[K|M|G|T] as bytes; nothing when it is not a size or too large.
std::optional<std::uint64_t> ParseSize(std::string_view text);

}  // namespace veldran
