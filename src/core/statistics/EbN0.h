#pragma once

#include <optional>
#include <string>

namespace veldran {

// Eb/N0, the energy per bit over N0: a symbol of M phases carries log2 M
// bits, so Eb/N0 = Es/N0 / log2 M, in dB
//
//   Eb/N0 = Es/N0 - 10 log10(log2 M),
//
// 0, 3.0103 and 4.7712 dB below Es/N0 for M = 2, 4 and 8.

// 10 log10(log2 M) for M = 2, 4 and 8: the doubles nearest 0, 10 log10 2
// and 10 log10 3. Any other M is an std::invalid_argument.
double BitsPerSymbolDecibels(int pskOrder);

// Eb/N0 in dB from Es/N0 in dB; +infinity from +infinity.
double EbN0Decibels(double esN0Decibels, int pskOrder);

// Eb/N0 of a full window at the noise level, from EsN0Decibels, rounded to
// 0.01 dB as Es/N0 is written ("10.87"); none at NoiseLevel 0.
std::optional<std::string> EbN0DecibelsText(int noiseLevel, int pskOrder);

}  // namespace veldran
