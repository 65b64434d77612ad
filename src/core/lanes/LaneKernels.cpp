// The lane kernel built three times on x86-64, each copy for its own
// instruction set (every function between a target's push and pop is built
// for it), and once as plain vectors of two elsewhere. The copies differ
// only in how they take a square root, gather from a table, ask whether any
// lane is marked and multiply 32-bit halves; every operation is the IEEE
// operation of the run, and none is fused.
#include "lanes/LaneKernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "lanes/LaneDraws.h"
#include "lanes/LaneTables.h"
#include "lanes/LaneTargets.h"

#if VELDRAN_X86_LANES
#include <immintrin.h>
#endif

namespace veldran {

// The vector types of L lanes, for the kernel.
#define VELDRAN_LANE_TYPES(L)                                             \
  typedef Real D __attribute__((vector_size(8 * (L))));                   \
  typedef std::int64_t I __attribute__((vector_size(8 * (L))));           \
  typedef std::uint64_t U __attribute__((vector_size(8 * (L))));          \
  typedef std::int32_t Int32 __attribute__((vector_size(4 * (L))));       \
  inline D Whole(D x) {                                                   \
    return __builtin_convertvector(__builtin_convertvector(x, Int32), D); \
  }

#if VELDRAN_X86_LANES

// The x86-64 baseline: SSE2.
namespace sse2 {
constexpr int L = 2;
constexpr int CarrierBlock = 6;
VELDRAN_LANE_TYPES(2)
inline D Sqrt(D x) {
  return _mm_sqrt_pd(x);
}
inline bool AnyLane(I mask) {
  return _mm_movemask_pd((__m128d)mask) != 0;
}
inline D Gather(const Real* table, I index) {
  return D{table[index[0]], table[index[1]]};
}
inline I GatherIndex(const std::int64_t* table, I index) {
  return I{table[index[0]], table[index[1]]};
}
inline U MulLow32(U a, std::uint64_t b) {
  return (U)_mm_mul_epu32((__m128i)a, (__m128i)(U{} + b));
}
inline D Lookup16(const Real* table, I index) {
  return Gather(table, index);
}
inline I LookupIndex32(const std::int64_t* table, I index) {
  return GatherIndex(table, index);
}
#include "lanes/LaneKernel.inc"
}  // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
constexpr int L = 4;
constexpr int CarrierBlock = 6;
VELDRAN_LANE_TYPES(4)
inline D Sqrt(D x) {
  return _mm256_sqrt_pd(x);
}
inline bool AnyLane(I mask) {
  return _mm256_movemask_pd((__m256d)mask) != 0;
}
inline D Gather(const Real* table, I index) {
  return _mm256_i64gather_pd(table, (__m256i)index, 8);
}
inline I GatherIndex(const std::int64_t* table, I index) {
  return (I)_mm256_i64gather_epi64(reinterpret_cast<const long long*>(table), (__m256i)index, 8);
}
inline U MulLow32(U a, std::uint64_t b) {
  return (U)_mm256_mul_epu32((__m256i)a, (__m256i)(U{} + b));
}
inline D Lookup16(const Real* table, I index) {
  return Gather(table, index);
}
inline I LookupIndex32(const std::int64_t* table, I index) {
  return GatherIndex(table, index);
}
#include "lanes/LaneKernel.inc"
void Decide(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  DecideLanes(tables, seeds, out);
}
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
// The masked forms with every lane set, with a zero source where the plain
// forms take an undefined one, which GCC 12 reports as uninitialised.
namespace avx512 {
constexpr int L = 8;
constexpr int CarrierBlock = 12;
VELDRAN_LANE_TYPES(8)
constexpr __mmask8 EveryLane = 0xFF;
inline D Sqrt(D x) {
  return _mm512_maskz_sqrt_pd(EveryLane, x);
}
inline bool AnyLane(I mask) {
  return _mm512_test_epi64_mask((__m512i)mask, (__m512i)mask) != 0;
}
inline D Gather(const Real* table, I index) {
  return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), EveryLane, (__m512i)index, table, 8);
}
inline I GatherIndex(const std::int64_t* table, I index) {
  return (I)_mm512_mask_i64gather_epi64(_mm512_setzero_si512(), EveryLane, (__m512i)index, table,
                                        8);
}
inline U MulLow32(U a, std::uint64_t b) {
  return (U)_mm512_maskz_mul_epu32(EveryLane, (__m512i)a, (__m512i)(U{} + b));
}
// Small tables from registers: a permutation across two registers reads
// 16 entries at once, where a gather loads each lane's entry alone.
inline D Lookup16(const Real* table, I index) {
  return _mm512_permutex2var_pd(_mm512_loadu_pd(table), (__m512i)index, _mm512_loadu_pd(table + 8));
}
inline I LookupIndex32(const std::int64_t* table, I index) {
  const __m512i low = _mm512_permutex2var_epi64(_mm512_loadu_si512(table), (__m512i)index,
                                                _mm512_loadu_si512(table + 8));
  const __m512i high = _mm512_permutex2var_epi64(_mm512_loadu_si512(table + 16), (__m512i)index,
                                                 _mm512_loadu_si512(table + 24));
  const __mmask8 upper = _mm512_test_epi64_mask((__m512i)index, _mm512_set1_epi64(16));
  return (I)_mm512_mask_blend_epi64(upper, low, high);
}
#include "lanes/LaneKernel.inc"
void Decide(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  DecideLanes(tables, seeds, out);
}
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void DecideTwoLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  sse2::DecideLanes(tables, seeds, out);
}
void DecideFourLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  avx2::Decide(tables, seeds, out);
}
void DecideEightLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  avx512::Decide(tables, seeds, out);
}

#else  // plain vectors of two, for every other target

namespace plain {
constexpr int L = 2;
constexpr int CarrierBlock = 6;
VELDRAN_LANE_TYPES(2)
inline D Sqrt(D x) {
  return D{std::sqrt(x[0]), std::sqrt(x[1])};
}
inline bool AnyLane(I mask) {
  return (mask[0] | mask[1]) != 0;
}
inline D Gather(const Real* table, I index) {
  return D{table[index[0]], table[index[1]]};
}
inline I GatherIndex(const std::int64_t* table, I index) {
  return I{table[index[0]], table[index[1]]};
}
inline U MulLow32(U a, std::uint64_t b) {
  return (a & 0xFFFFFFFFu) * b;
}
inline D Lookup16(const Real* table, I index) {
  return Gather(table, index);
}
inline I LookupIndex32(const std::int64_t* table, I index) {
  return GatherIndex(table, index);
}
#include "lanes/LaneKernel.inc"
}  // namespace plain

void DecideTwoLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  plain::DecideLanes(tables, seeds, out);
}

#endif

}  // namespace veldran
