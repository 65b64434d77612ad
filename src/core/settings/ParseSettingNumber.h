#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldran {

// The value at the start of a value line: one or two ASCII digits, no blank
// or sign before them; only the first two characters count, so "100" reads
// as 10, "07" as 7 and "7 comment" as 7. No value (an error) for an empty
// line or one that does not begin with a digit.
std::optional<std::int16_t> ParseSettingNumber(std::string_view line);

}  // namespace veldran
