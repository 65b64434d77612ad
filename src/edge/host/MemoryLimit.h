#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldran {

// The environment variable that sets the memory limit by hand: a number of
// bytes, or of KiB, MiB, GiB or TiB with the suffix K, M, G or T.
inline constexpr std::string_view MemoryLimitVariable = "VELDRAN_MEMORY_LIMIT";

// The memory this process may take, and where the figure comes from.
struct MemoryLimit {
  std::uint64_t bytes = 0;
  std::string source;  // "MemAvailable", "memory.max of control group /x", the variable
};

// The smaller of the memory available (MemAvailable in /proc/meminfo) and
// the memory.max of the process's control group and of every group above it;
// the variable, when set, instead. Nothing when none of them is known. A
// variable that is not a size gives the reason in `refusal`.
struct MemoryLimitFound {
  std::optional<MemoryLimit> limit;
  std::string refusal;
};
MemoryLimitFound FindMemoryLimit();

// A size as a person reads it: "512 MiB", "31.2 GiB".
std::string SizeText(double bytes);

// NUMBER[K|M|G|T] as bytes; nothing when it is not a size or too large.
std::optional<std::uint64_t> ParseSize(std::string_view text);

}  // namespace veldran
