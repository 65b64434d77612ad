#pragma once

#include <cstdint>

#include "common/DrawBounds.h"
#include "common/Real.h"

// A standard normal value from one word that Random(10) accepts, such that
// the Gaussian noise of a sample rises with the noise value v of the same
// word: the word's residue r = word mod 10 picks one tenth of the normal
// distribution, in the order of v (r = 5, 6, 7, 8, 9, 0, 1, 2, 3, 4 from
// the lowest tenth to the highest: v = 0, 0.2, ..., 0.8, 13106.2, ...,
// 13107.0), and the rest of the word the place within that tenth, rising
// with the word.
//
// The words. Random(10) draws again below 2^64 mod 10 = 6, so each residue
// is reached by N = (2^64 - 6) / 10 words, whose place within the tenth is
// q = (word - 6) div 10 = 0 ... N - 1. The tenth of residue r is the
// tenth k = (r + 5) mod 10 from below, so the word's rank among all
// 2^64 - 6 accepted words is t = k N + q, and its value is the normal
// quantile of the middle of its share of the probability,
//
//   z = Phi^-1((t + 1/2) / (2^64 - 6)),
//
// between -9.1553 and +9.1553: the words of one seed are normal values as
// exactly as 64 bits can make them, and t and 2^64 - 7 - t give -z and z
// to the last bit.
//
// The method. Above the median (r <= 4) the word lies a words from it,
// a = r N + q; below it (r >= 5) a = (9 - r) N + (N - 1 - q); either way
// b = 2^63 - 4 - a words lie beyond it, towards the tail. With
// x = (a + 1/2) / 2^64 and p = (b + 1/2) / 2^64, the distances from the
// median and from the tail (2^64 - 6 differs from 2^64 by 3e-19 of it),
// |z| is evaluated by Wichura's rational approximations of the normal
// quantile (Applied Statistics algorithm AS 241, 1988), whose published
// coefficients are taken as they are and rearranged here for accuracy:
//
//  - central, x <= 0.425: Wichura's Phi^-1 = x A(r) / B(r), r = 0.180625 -
//    x^2, of degree 7 over 7. Its value at x = 0, kappa = A(c) / B(c) with
//    c = 0.180625, is sqrt(2 pi) to the last bit, and A(r) - kappa B(r)
//    vanishes at r = c, so it is (c - r) T(r) with T of degree 6, and
//
//      |z| = x kappa + x^2 x T(r) / B(r),
//
//    where the rounded part is at most 26 % of the sum;
//  - tail, x > 0.425: with s = sqrt(-ln p) (our own logarithm), Wichura's
//    Phi^-1 = C(s - 1.6) / D(s - 1.6) for s <= 5 and E(s - 5) / F(s - 5)
//    beyond, of degree 7 over 7. Each is sqrt(2) s less a small
//    remainder, so with G(u) = sqrt(2) (u + 1.6) D(u) - C(u) (and H from
//    E and F likewise), of degree 8,
//
//      |z| = sqrt(-2 ln p) - G(u) / D(u),   u = s - 1.6,
//
//    where the rounded part is at most 37 % of the sum (6 % far out), and
//    sqrt(2) s is rounded once.
//
// T, G and H were expanded from the published coefficients at 300 bits
// and rounded to double; the tests expand them again with MPFR. Every
// polynomial is evaluated by Estrin's scheme. The result is within a few
// ulp of the true quantile of (t + 1/2) / (2^64 - 6) over the whole range
// (the tests measure it against MPFR). The lanes of a vector evaluate the
// central region, and the tail's when any lane lies in it, and choose by a
// select; every lane computes the same operations in the same order as the
// run alone, so scalar and vector give the same bits, as do all
// processors, C libraries and WebAssembly. The values rise strictly with
// the rank wherever the true quantiles are further apart than the
// rounding; neighbouring ranks, whose quantiles differ by far less than an
// ulp, may share a value, or at the border of two regions fall back by an
// ulp.
namespace veldran {

namespace normal_draw {

// The accepted words of Random(10), their number and the words per tenth.
inline constexpr std::uint64_t RejectedWords = Below10.rejectBelow;  // 2^64 mod 10
static_assert(Below10.n == 10 && RejectedWords == 6);
inline constexpr std::uint64_t AcceptedWords = 0 - RejectedWords;
inline constexpr std::uint64_t WordsPerTenth = AcceptedWords / 10;
static_assert(WordsPerTenth * 10 == AcceptedWords);
// The words on one side of the median, and the inverse of 5 modulo 2^64.
inline constexpr std::uint64_t HalfOfTheWords = AcceptedWords / 2;
inline constexpr std::uint64_t InverseOfFive = 0xCCCCCCCCCCCCCCCDu;
static_assert(InverseOfFive * 5 == 1);

// The bound of the central region and Wichura's 0.180625 = 0.425^2.
inline constexpr double CentralBound = 0.425;
inline constexpr double CentralOffset = 0.180625;
// kappa, sqrt(2 pi) rounded.
inline constexpr double CentralValue = 0x1.40d931ff62706p+1;
// T, from the constant term up.
inline constexpr double CentralNumerator[7] = {
    0x1.37fc2a497dea7p+2,  0x1.61cd06fff0ee9p+7,  0x1.26c9ca4e1cbfcp+11, 0x1.bc6bde11288dcp+13,
    0x1.2d66192b3a7d4p+15, 0x1.3c5f69ece2ce0p+15, 0x1.4afe66398e791p+13};
// Wichura's B.
inline constexpr double CentralDenominator[8] = {1.0,
                                                 4.2313330701600911252e+1,
                                                 6.8718700749205790830e+2,
                                                 5.3941960214247511077e+3,
                                                 2.1213794301586595867e+4,
                                                 3.9307895800092710610e+4,
                                                 2.8729085735721942674e+4,
                                                 5.2264952788528545610e+3};

// The tail's regions: s <= 5 about 1.6, beyond about 5; 1 / sqrt(2).
inline constexpr double FarTailBound = 5.0;
inline constexpr double InverseSqrt2 = 0x1.6a09e667f3bcdp-1;
inline constexpr double NearTailCentre = 1.6;
inline constexpr double FarTailCentre = 5.0;
// G, and Wichura's D.
inline constexpr double NearTailNumerator[9] = {
    0x1.adb954c2ae755p-1,  0x1.6e02002a8b573p+0,   0x1.dad18ff100023p-1,
    0x1.227dd5ec6f47cp-2,  0x1.48d602d5eebafp-5,   0x1.0e15b5d9ecacfp-9,
    0x1.3ab2c36ce8ab9p-17, -0x1.12fa0f93f31dcp-23, 0x1.9876e6013e193p-30};
inline constexpr double NearTailDenominator[8] = {1.0,
                                                  2.05319162663775882187e0,
                                                  1.67638483018380384940e0,
                                                  6.89767334985100004550e-1,
                                                  1.48103976427480074590e-1,
                                                  1.51986665636164571966e-2,
                                                  5.47593808499534494600e-4,
                                                  1.05075007164441684324e-9};
// H, and Wichura's F.
inline constexpr double FarTailNumerator[9] = {
    0x1.a7143ee02599bp-2,  0x1.88f9e171f2ffep-3,   0x1.03b9bb95f739dp-5,
    0x1.29d2c2469bfacp-9,  0x1.205f1fa45bed3p-14,  0x1.74d738f157e83p-21,
    0x1.0cd00477a212fp-31, -0x1.6f3df459db2edp-40, 0x1.a0a3fb665cb0ap-49};
inline constexpr double FarTailDenominator[8] = {1.0,
                                                 5.99832206555887937690e-1,
                                                 1.36929880922735805310e-1,
                                                 1.48753612908506148525e-2,
                                                 7.86869131145613259100e-4,
                                                 1.84631831751005468180e-5,
                                                 1.42151175831644588870e-7,
                                                 2.04426310338993978564e-15};

}  // namespace normal_draw

// z for one accepted word, word mod 10 taken here. A word below 6 is not
// accepted by Random(10) and is a std::invalid_argument. In every lane of
// a lane set, from the word and its residue: common/NormalDrawLanes.inc.
Real NormalOfAcceptedWord(std::uint64_t word);

}  // namespace veldran
