#pragma once

// The normal values of words computed in functions built for AVX2 and for
// AVX-512 (F and DQ), as a lane kernel builds them, with the vector units'
// own square root: every function between a target's push and pop is built
// for it, and the normal value is inlined into it. For the tests and the
// benchmarks; on other processors and compilers there are none
// (VELDRAN_X86_TEST_LANES is 0).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELDRAN_X86_TEST_LANES 1

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "common/NormalDraw.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veldran::test {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
typedef double D __attribute__((vector_size(32)));
inline D VectorSqrt(D x) {
  return _mm256_sqrt_pd(x);
}
template <typename M>
inline bool VectorAnyLane(M mask) {
  return _mm256_movemask_pd((__m256d)mask) != 0;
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
typedef double D __attribute__((vector_size(64)));
inline D VectorSqrt(D x) {
  return _mm512_maskz_sqrt_pd(0xFF, x);
}
template <typename M>
inline bool VectorAnyLane(M mask) {
  return _mm512_test_epi64_mask((__m512i)mask, (__m512i)mask) != 0;
}
#include "common/tests/NormalsInLanes.inc"
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace veldran::test

#pragma GCC diagnostic pop

#else
#define VELDRAN_X86_TEST_LANES 0
#endif
