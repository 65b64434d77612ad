#include "host/MemoryLimit.h"

#include <charconv>
#include <cstdio>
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
  while (meminfo >> name >> kib) {
    std::getline(meminfo, unit);
    if (name == "MemAvailable:") {
      return kib * KiB;
    }
  }
  return std::nullopt;
}

// The process's control group in the unified hierarchy: "/a/b".
std::optional<std::string> OwnControlGroup() {
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    if (line.rfind("0::", 0) == 0) {
      return line.substr(3);
    }
  }
  return std::nullopt;
}

// The smallest memory.max of the group and the groups above it.
std::optional<MemoryLimit> ControlGroupLimit() {
  const auto group = OwnControlGroup();
  if (!group) {
    return std::nullopt;
  }
  std::optional<MemoryLimit> smallest;
  for (std::string path = *group;; path = path.substr(0, path.rfind('/'))) {
    std::ifstream file("/sys/fs/cgroup" + path + "/memory.max");
    std::string text;
    if (file >> text && text != "max") {
      std::uint64_t bytes = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
      if (error == std::errc() && end == text.data() + text.size() &&
          (!smallest || bytes < smallest->bytes)) {
        smallest = MemoryLimit{bytes, "memory.max of control group " + (path.empty() ? "/" : path)};
      }
    }
    if (path.empty() || path == "/") {
      break;
    }
  }
  return smallest;
}

}  // namespace

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t scale = 1;
  if (!text.empty()) {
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
  if (!digitsOnly || error != std::errc() || end != text.data() + text.size() ||
      number > std::numeric_limits<std::uint64_t>::max() / scale) {
    return std::nullopt;
  }
  return number * scale;
}

MemoryLimitFound FindMemoryLimit() {
  const std::string variable(MemoryLimitVariable);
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
  if (const auto group = ControlGroupLimit(); group && (!limit || group->bytes < limit->bytes)) {
    limit = group;
  }
  return {limit, {}};
}

std::string SizeText(double bytes) {
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

}  // namespace veldran
