#pragma once

// The basic-operation functions (the normal value of a word, the logarithm,
// the decisions) in lane sets, as a lane kernel builds them: portable sets
// of 2, 4 and 8 lanes built for the baseline, and on x86-64 sets of 4 and 8
// built for AVX2 and AVX-512 (F and DQ), every function between a target's
// push and pop built for it, with the vector units' own square root. For
// the tests and the benchmarks. The portable vectors of 4 and 8 lanes are
// wider than the baseline's registers, which GCC notes as a change of the
// calling convention (-Wpsabi, off for the files that include this one).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/DecisionSectors.h"
#include "common/Elementary.h"
#include "common/NormalDraw.h"
#include "common/Real.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELDRAN_X86_TEST_LANES 1
#include <immintrin.h>
#else
#define VELDRAN_X86_TEST_LANES 0
#endif

namespace veldran::test {

namespace portable2 {
constexpr int L = 2;
#include "common/LaneVectors.inc"
#include "common/PortableLanes.inc"
#include "common/tests/NormalsInLanes.inc"
}  // namespace portable2

namespace portable4 {
constexpr int L = 4;
#include "common/LaneVectors.inc"
#include "common/PortableLanes.inc"
#include "common/tests/NormalsInLanes.inc"
}  // namespace portable4

namespace portable8 {
constexpr int L = 8;
#include "common/LaneVectors.inc"
#include "common/PortableLanes.inc"
#include "common/tests/NormalsInLanes.inc"
}  // namespace portable8

#if VELDRAN_X86_TEST_LANES

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
constexpr int L = 4;
#include "common/LaneVectors.inc"
inline D Sqrt(D x) {
  return _mm256_sqrt_pd(x);
}
inline bool AnyLane(I mask) {
  return _mm256_movemask_pd((__m256d)mask) != 0;
}
inline U MulLow32(U a, std::uint64_t b) {
  return (U)_mm256_mul_epu32((__m256i)a, (__m256i)(U{} + b));
}
#include "common/tests/NormalsInLanes.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif
namespace avx512 {
constexpr int L = 8;
#include "common/LaneVectors.inc"
inline D Sqrt(D x) {
  return _mm512_maskz_sqrt_pd(0xFF, x);
}
inline bool AnyLane(I mask) {
  return _mm512_test_epi64_mask((__m512i)mask, (__m512i)mask) != 0;
}
inline U MulLow32(U a, std::uint64_t b) {
  return (U)_mm512_maskz_mul_epu32(0xFF, (__m512i)a, (__m512i)(U{} + b));
}
#include "common/tests/NormalsInLanes.inc"
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // VELDRAN_X86_TEST_LANES

}  // namespace veldran::test
