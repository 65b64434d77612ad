#pragma once

namespace veldran::test {

// Unoptimised sanitizer builds take one case in ten of the long tests.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int Share = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int Share = 10;
#else
inline constexpr int Share = 1;
#endif
#else
inline constexpr int Share = 1;
#endif

}  // namespace veldran::test
