/*
 * Turns Es/N0 in dB into Eb/N0 by subtracting a tabulated constant for the number of phases, and
 * formats the result through the helper that Es/N0 uses.
 */
#include "statistics/EbN0.h"

#include <cmath>
#include <stdexcept>

#include "statistics/EsN0Figures.h"

namespace veldran {

double BitsPerSymbolDecibels(int pskOrder) {
  switch (pskOrder) {
    case 2:
      return 0.0;
    case 4:
      return 3.010299956639812;  // 10 log10 2
    case 8:
      return 4.771212547196624;  // 10 log10 3
    default:
      throw std::invalid_argument("the phase states are 2, 4 or 8");
  }
}

double EbN0Decibels(double esN0Decibels, int pskOrder) {
  return esN0Decibels - BitsPerSymbolDecibels(pskOrder);
}

std::optional<std::string> EbN0DecibelsText(int noiseLevel, int pskOrder) {
  const double decibels = EbN0Decibels(EsN0Decibels(noiseLevel), pskOrder);
  // An infinite Es/N0 is still infinite after the subtraction, so it leaves here without a text.
  if (!std::isfinite(decibels)) {
    return std::nullopt;
  }
  return DecibelsText(decibels);
}

}  // namespace veldran
