#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "study/Study.h"

namespace veldran {

// A study's parts as a person writes them on a command line and as a
// shard's file repeats them.

// NAME=LIST read and every value checked by the setting's own rule, or a
// message that names the setting and what is wrong.
std::variant<Sweep, std::string> ParseSweep(std::string_view text);

// "I/N" with 1 <= I <= N, or a message.
std::variant<Shard, std::string> ParseShard(std::string_view text);

// A count as a command line gives it: decimal digits only, no sign, blank or
// base prefix, within 64 bits; nothing otherwise.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

// A count from `least` to `most` as a command line gives it (ParseDecimal),
// or what is wrong with it; the words of a text that is no count say the
// range, by the argument's name as the front end gives it ("--runs").
std::variant<std::uint64_t, std::string> ParseCount(std::string_view name, std::string_view text,
                                                    std::uint64_t least, std::uint64_t most);

}  // namespace veldran
