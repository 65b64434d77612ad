#pragma once

// MPFR at many bits as the second computation for the logarithm, the
// exponential and the normal quantile: exact values, the error of a double
// in ulps, the normal distribution and its quantile.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veldran::test {

inline constexpr mpfr_prec_t ReferenceBits = 128;

// One MPFR number, cleared when it goes.
class Exact {
 public:
  Exact() { mpfr_init2(value_, ReferenceBits); }
  explicit Exact(double x) : Exact() { mpfr_set_d(value_, x, MPFR_RNDN); }
  ~Exact() { mpfr_clear(value_); }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
  mpfr_ptr get() { return value_; }
  mpfr_srcptr get() const { return value_; }
  double Double() const { return mpfr_get_d(value_, MPFR_RNDN); }

 private:
  mpfr_t value_;
};

inline void SetWord(mpfr_ptr out, std::uint64_t word) {
  mpfr_set_ui(out, static_cast<unsigned long>(word >> 32), MPFR_RNDN);
  mpfr_mul_2ui(out, out, 32, MPFR_RNDN);
  mpfr_add_ui(out, out, static_cast<unsigned long>(word & 0xFFFFFFFFu), MPFR_RNDN);
}

// |computed - exact| in units of the last place of the double nearest to
// exact (of the smallest subnormal below the normal range).
inline double UlpsFrom(double computed, mpfr_srcptr exact) {
  if (mpfr_zero_p(exact)) {
    return computed == 0.0 ? 0.0 : INFINITY;
  }
  Exact error;
  mpfr_sub_d(error.get(), exact, computed, MPFR_RNDN);
  mpfr_abs(error.get(), error.get(), MPFR_RNDN);
  const long exponent = std::max<long>(mpfr_get_exp(exact) - 53, -1074);  // exact < 2^exp
  mpfr_div_2si(error.get(), error.get(), exponent, MPFR_RNDN);
  return error.Double();
}

// Phi(z) = erfc(-z / sqrt 2) / 2.
inline void NormalCdf(mpfr_ptr out, mpfr_srcptr z) {
  Exact root2;
  mpfr_sqrt_ui(root2.get(), 2, MPFR_RNDN);
  mpfr_div(out, z, root2.get(), MPFR_RNDN);
  mpfr_neg(out, out, MPFR_RNDN);
  mpfr_erfc(out, out, MPFR_RNDN);
  mpfr_div_2ui(out, out, 1, MPFR_RNDN);
}

// The z with Phi(z) = u, by Newton's method from a start within 1e-3 or
// so: z -= (Phi(z) - u) / phi(z), phi(z) = exp(-z^2/2) / sqrt(2 pi), until
// the step is below 2^-118 of z, or of 1 about 0. False if it does not
// settle.
inline bool NormalQuantile(mpfr_ptr z, mpfr_srcptr u, double start) {
  mpfr_set_d(z, start, MPFR_RNDN);
  Exact cdf;
  Exact density;
  Exact root2pi;
  mpfr_const_pi(root2pi.get(), MPFR_RNDN);
  mpfr_mul_2ui(root2pi.get(), root2pi.get(), 1, MPFR_RNDN);
  mpfr_sqrt(root2pi.get(), root2pi.get(), MPFR_RNDN);
  for (int step = 0; step < 60; ++step) {
    NormalCdf(cdf.get(), z);
    mpfr_sub(cdf.get(), cdf.get(), u, MPFR_RNDN);
    mpfr_sqr(density.get(), z, MPFR_RNDN);
    mpfr_div_2ui(density.get(), density.get(), 1, MPFR_RNDN);
    mpfr_neg(density.get(), density.get(), MPFR_RNDN);
    mpfr_exp(density.get(), density.get(), MPFR_RNDN);
    mpfr_div(density.get(), density.get(), root2pi.get(), MPFR_RNDN);
    mpfr_div(cdf.get(), cdf.get(), density.get(), MPFR_RNDN);  // the step
    mpfr_sub(z, z, cdf.get(), MPFR_RNDN);
    if (mpfr_zero_p(cdf.get()) || mpfr_zero_p(z) ||
        mpfr_get_exp(cdf.get()) < std::max<long>(mpfr_get_exp(z), 0) - (ReferenceBits - 10)) {
      return true;
    }
  }
  return false;
}

}  // namespace veldran::test
