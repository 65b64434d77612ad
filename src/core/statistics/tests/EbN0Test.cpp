// Eb/N0 against MPFR: the bits per symbol in dB, and the written figure of
// every level and alphabet, far enough from a rounding boundary that no C
// library's last bit can move it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/tests/MpfrNumbers.h"
#include "statistics/EbN0.h"
#include "statistics/EsN0Figures.h"

namespace veldran {
namespace {

using test::Exact;

// 10 log10 x at the reference precision.
void Decibels(Exact& value) {
  mpfr_log10(value.get(), value.get(), MPFR_RNDN);
  mpfr_mul_ui(value.get(), value.get(), 10, MPFR_RNDN);
}

TEST(EbN0, BitsPerSymbolAreTheNearestDoublesOfTenLog10Log2M) {
  for (const int m : {2, 4, 8}) {
    Exact bits;
    mpfr_set_ui(bits.get(), static_cast<unsigned long>(std::log2(m)), MPFR_RNDN);
    Decibels(bits);
    EXPECT_EQ(BitsPerSymbolDecibels(m), mpfr_get_d(bits.get(), MPFR_RNDN)) << m;
  }
  EXPECT_THROW(BitsPerSymbolDecibels(16), std::invalid_argument);
  EXPECT_EQ(EbN0Decibels(13.88, 2), 13.88);
  EXPECT_NEAR(EbN0Decibels(13.88, 4), 10.8697, 1e-4);
  EXPECT_NEAR(EbN0Decibels(13.88, 8), 9.1088, 1e-4);
  EXPECT_EQ(EbN0Decibels(INFINITY, 8), INFINITY);
}

// Es/N0 = (1/16) / (42 Var w) = 1.05e13 / (4294311969 L^2) exactly; Eb/N0
// is that in dB less 10 log10 log2 M, written to 0.01 dB.
TEST(EbN0, EveryLevelAndAlphabetAsMpfrRoundsIt) {
  double closest = 1.0;
  for (int level = 1; level <= 99; ++level) {
    for (const int m : {2, 4, 8}) {
      Exact value;
      mpfr_set_d(value.get(), 1.05e13, MPFR_RNDN);
      mpfr_div_ui(value.get(), value.get(), 4294311969u, MPFR_RNDN);
      mpfr_div_ui(value.get(), value.get(), static_cast<unsigned long>(level * level), MPFR_RNDN);
      Decibels(value);
      Exact bits;
      mpfr_set_ui(bits.get(), static_cast<unsigned long>(std::log2(m)), MPFR_RNDN);
      Decibels(bits);
      mpfr_sub(value.get(), value.get(), bits.get(), MPFR_RNDN);
      const double exact = mpfr_get_d(value.get(), MPFR_RNDN);
      // Distance in dB to the nearest boundary between two written figures.
      const double hundredths = exact * 100.0;
      closest = std::min(closest, std::fabs(hundredths - std::floor(hundredths) - 0.5) / 100.0);
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", exact);
      EXPECT_EQ(*EbN0DecibelsText(level, m), text) << "NoiseLevel " << level << ", M " << m;
    }
  }
  EXPECT_GT(closest, 1e-9);
  RecordProperty("ClosestToARoundingBoundaryDecibels", std::to_string(closest));
  EXPECT_EQ(EbN0DecibelsText(0, 4), std::nullopt);
  EXPECT_EQ(*EbN0DecibelsText(10, 2), *EsN0DecibelsText(10));
}

}  // namespace
}  // namespace veldran
