#include "host/MemoryLimit.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace veldran {

namespace {

constexpr std::uint64_t KiB = 1024;

// MemAvailable of /proc/meminfo, in bytes.
std::optional<std::uint64_t> MemoryAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::uint64_t kib = 0;
  std::string unit;
  // Name and number are read as words, then getline drops the rest of the line, so lines with and
  // without a unit both work. "MemAvailable: 2048 kB" gives 2097152.
  while (meminfo >> name >> kib) {
    std::getline(meminfo, unit);
    if (name == "MemAvailable:") {
      return kib * KiB;
    }
  }
  return std::nullopt;
}

// The process's control group in a hierarchy of /proc/self/cgroup: "/a/b"
// after "0::" in the unified one, after "N:memory:" in the memory
// controller's own.
std::optional<std::string> OwnControlGroup(std::string_view prefix) {
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const std::size_t colon = line.find(':');
    // Matching starts after the first colon: "0::/a/b" with prefix ":" gives "/a/b", and
    // "5:memory:/a" with "memory:" gives "/a".
    if (colon != std::string::npos && line.compare(colon + 1, prefix.size(), prefix) == 0) {
      return line.substr(colon + 1 + prefix.size());
    }
  }
  return std::nullopt;
}

// The smallest limit of the group and the groups above it, in a hierarchy
// mounted at `root`, read from `file` in each group's folder. A limit of
// 2^62 bytes or more is no limit (the memory controller's "unlimited").
std::optional<MemoryLimit> ControlGroupLimit(std::string_view prefix, const std::string& root,
                                             const std::string& fileName) {
  const auto group = OwnControlGroup(prefix);
  if (!group) {
    return std::nullopt;
  }
  std::optional<MemoryLimit> smallest;
  // From the group up to the root: "/a/b", "/a", "".
  for (std::string path = *group == "/" ? "" : *group;;) {
    std::ifstream file(root + path + "/" + fileName);
    std::string text;
    // A group without a readable file is passed over and the climb goes on to its parent.
    if (file >> text && text != "max") {
      std::uint64_t bytes = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
      // The comparison is strict, so on a tie the group nearest the process stays named as the
      // source.
      if (error == std::errc() && end == text.data() + text.size() &&
          bytes < (std::uint64_t{1} << 62) && (!smallest || bytes < smallest->bytes)) {
        smallest =
            MemoryLimit{bytes, fileName + " of control group " + (path.empty() ? "/" : path)};
      }
    }
    const std::size_t slash = path.rfind('/');
    // Tested after the read, so the root "" is still looked at: "/a" is cut at slash 0 to "",
    // which is read before the loop ends.
    if (path.empty() || slash == std::string::npos) {
      break;
    }
    path.resize(slash);
  }
  return smallest;
}

}  // namespace

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t scale = 1;
  if (!text.empty()) {
    // Each suffix falls through to the smaller ones, gaining a factor of 1024 at each step: "2M"
    // passes M and K, for 2 * 1048576 = 2097152.
    switch (text.back()) {
      case 'T':
        scale *= KiB;
        [[fallthrough]];
      case 'G':
        scale *= KiB;
        [[fallthrough]];
      case 'M':
        scale *= KiB;
        [[fallthrough]];
      case 'K':
        scale *= KiB;
        text.remove_suffix(1);
        break;
      default:
        break;
    }
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  // Dividing the maximum by the scale tests for overflow without causing it: with T the largest
  // number accepted is 16777215. A lone "K" has no digits left and is refused.
  if (!digitsOnly || error != std::errc() || end != text.data() + text.size() ||
      number > std::numeric_limits<std::uint64_t>::max() / scale) {
    return std::nullopt;
  }
  return number * scale;
}

MemoryLimitFound FindMemoryLimit() {
  const std::string variable(MemoryLimitVariable);
  // A variable that is set ends the search either way: a good size is taken even if it exceeds
  // what the system reports, and a bad one gives a refusal, not a fallback.
  if (const char* set = std::getenv(variable.c_str()); set != nullptr) {
    if (const auto bytes = ParseSize(set)) {
      return {MemoryLimit{*bytes, variable}, {}};
    }
    return {std::nullopt, variable + "=" + set +
                              " is not a size (bytes, or a number with K, M, G or T after it)"};
  }
  std::optional<MemoryLimit> limit;
  if (const auto available = MemoryAvailable()) {
    limit = MemoryLimit{*available, "MemAvailable"};
  }
  for (const auto& group :
       {ControlGroupLimit(":", "/sys/fs/cgroup", "memory.max"),
        ControlGroupLimit("memory:", "/sys/fs/cgroup/memory", "memory.limit_in_bytes")}) {
    if (group && (!limit || group->bytes < limit->bytes)) {
      limit = group;
    }
  }
  return {limit, {}};
}

}  // namespace veldran
