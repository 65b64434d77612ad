#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "common/BitCast.h"

// Arithmetic written once for a scalar double and for GCC vectors of
// doubles (typedef double D __attribute__((vector_size(8 * L)))), so that a
// lane of a vector computes exactly what the scalar computes: the same IEEE
// operations in the same order, a region chosen by a select of both
// results, never by a branch per lane.
//
// With a scalar, a mask is a bool; with a vector it is the signed 64-bit
// vector a comparison gives, every lane all ones or all zeros. The words
// beside a value are std::uint64_t or the unsigned vector of as many lanes.
//
// The functions are always inlined: a vector wider than the baseline's
// registers then never crosses a call, whatever instruction set the caller
// is built for (an AVX2 kernel inlines them and computes in its own
// registers). Without optimisation GCC still notes that such a call would
// change the ABI (-Wpsabi), although no call is made.
#define VELDRAN_LANEWISE [[gnu::always_inline]] inline

namespace veldran::lanewise {

template <typename D>
inline constexpr bool IsScalar = std::is_arithmetic_v<D>;

template <typename D>
struct WordsOf {
  using Type = std::uint64_t;
};
template <typename D>
requires(!IsScalar<D>) struct WordsOf<D> {
  typedef std::uint64_t Type __attribute__((vector_size(sizeof(D))));
};
// The 64-bit words of the lanes of D.
template <typename D>
using Words = typename WordsOf<D>::Type;

// What a comparison of two D (or of two Words<D>) gives.
template <typename D>
using Mask = decltype(D{} < D{});

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// yes where the mask is set, no elsewhere. A scalar too is chosen by its
// bits, not by a branch: the masks of a draw are coin tosses that no
// branch predictor can guess.
template <typename T, typename M>
VELDRAN_LANEWISE T Choose(M mask, T yes, T no) {
  if constexpr (IsScalar<T>) {
    const std::uint64_t set = 0 - static_cast<std::uint64_t>(mask);
    const std::uint64_t bits =
        (BitCast<std::uint64_t>(yes) & set) | (BitCast<std::uint64_t>(no) & ~set);
    return BitCast<T>(bits);
  } else {
    return (T)(((M)yes & mask) | ((M)no & ~mask));
  }
}

template <typename M>
VELDRAN_LANEWISE M BothOf(M a, M b) {
  if constexpr (std::is_same_v<M, bool>) {
    return a && b;
  } else {
    return a & b;
  }
}

// The bits of a value as a word, and back.
template <typename D>
VELDRAN_LANEWISE Words<D> BitsOf(D x) {
  if constexpr (IsScalar<D>) {
    return BitCast<std::uint64_t>(x);
  } else {
    return (Words<D>)x;
  }
}
template <typename D>
VELDRAN_LANEWISE D RealOfBits(Words<D> bits) {
  if constexpr (IsScalar<D>) {
    return BitCast<double>(bits);
  } else {
    return (D)bits;
  }
}

// A word below 2^52 as a Real, exactly: below 2^52 it fills the fraction of
// 2^52 + word, from which 2^52 is taken again.
template <typename D>
VELDRAN_LANEWISE D RealOfSmallWord(Words<D> word) {
  const Words<D> exponentOf52 = Words<D>{} + 0x4330000000000000u;
  return RealOfBits<D>(word | exponentOf52) - 0x1p52;
}

// Any word as the Real nearest to it: the high half times 2^32, exact,
// plus the low half, exact, rounded once by the addition. The same bits as
// a conversion instruction rounding to nearest, on every processor,
// including those that have none for unsigned 64-bit words.
template <typename D>
VELDRAN_LANEWISE D RealOfWord(Words<D> word) {
  const Words<D> exponentOf84 = Words<D>{} + 0x4530000000000000u;
  const D high = RealOfBits<D>((word >> 32) | exponentOf84) - 0x1p84;  // (word >> 32) 2^32
  return high + RealOfSmallWord<D>(word & 0xFFFFFFFFu);
}

// c[0] + c[1] x + ... + c[N - 1] x^(N - 1) by Estrin's scheme: the lower
// half of the coefficients (a power of two of them) plus x^half times the
// upper half, each half alike, down to c[k] + c[k + 1] x. Its chain of
// dependent operations grows with log N, not with N as Horner's rule's
// does, so that the evaluations of neighbouring draws overlap.
template <int First, int Count, int N, typename D>
VELDRAN_LANEWISE D PolynomialPart(const double (&c)[N], const D (&powers)[4]) {
  if constexpr (Count == 1) {
    return D{} + c[First];
  } else {
    constexpr int Level = Count > 8 ? 3 : Count > 4 ? 2 : Count > 2 ? 1 : 0;
    constexpr int Half = 1 << Level;
    const D low = PolynomialPart<First, Half>(c, powers);
    const D high = PolynomialPart<First + Half, Count - Half>(c, powers);
    return low + powers[Level] * high;
  }
}

template <int N, typename D>
VELDRAN_LANEWISE D Polynomial(const double (&c)[N], D x) {
  static_assert(N >= 1 && N <= 16);
  D powers[4] = {x, x, x, x};  // x, x^2, x^4, x^8 as far as needed
  for (int k = 1; k < 4 && (1 << k) < N; ++k) {
    powers[k] = powers[k - 1] * powers[k - 1];
  }
  return PolynomialPart<0, N>(c, powers);
}

// The operations a vector unit has its own instructions for, written
// lane by lane here; a kernel built for one instruction set passes its own
// (the square root is the IEEE one either way, so the bits agree).
struct PlainLanes {
  template <typename D>
  VELDRAN_LANEWISE static D Sqrt(D x) {
    if constexpr (IsScalar<D>) {
      return std::sqrt(x);
    } else {
      D root = x;
      for (int lane = 0; lane < static_cast<int>(sizeof(D) / sizeof(double)); ++lane) {
        root[lane] = std::sqrt(x[lane]);
      }
      return root;
    }
  }
  // Whether the mask is set in any lane.
  template <typename M>
  VELDRAN_LANEWISE static bool AnyLane(M mask) {
    if constexpr (std::is_same_v<M, bool>) {
      return mask;
    } else {
      bool any = false;
      for (int lane = 0; lane < static_cast<int>(sizeof(M) / sizeof(std::int64_t)); ++lane) {
        any = any || mask[lane] != 0;
      }
      return any;
    }
  }
};

#pragma GCC diagnostic pop

}  // namespace veldran::lanewise
