#pragma once

#include <type_traits>

namespace veldran {

// The bits of one value read as another type of the same size, as
// std::bit_cast does; written here because not every standard library the
// core is built with has std::bit_cast yet.
template <typename To, typename From>
constexpr To BitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "BitCast needs types of one size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}

}  // namespace veldran
