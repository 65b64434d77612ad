#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veldran {

// Why an input file was not read: the system's words (No such file or
// directory, Permission denied, Is a directory) or a limit's.
struct InputFailure {
  std::string reason;
};

inline constexpr std::size_t StartBytes = 4096;

// What an input may be.
struct InputRules {
  // Reading stops, and the file is refused, beyond this many bytes.
  std::size_t mostBytes = static_cast<std::size_t>(-1);
  std::string whyMostBytes;  // said after the limit when it is passed
  // Asked once about the first StartBytes read (or the whole file, if it is
  // shorter): a reason refuses the file at once, before the rest is read.
  std::function<std::optional<std::string>(std::string_view start)> refuseStart;
};

// The whole content of a file read into memory, or why not. A directory is
// refused with EISDIR's words; a device or pipe is read to its end, or to
// the limit.
std::variant<std::string, InputFailure> ReadInputFile(const std::string& path,
                                                      const InputRules& rules = {});

}  // namespace veldran
