#pragma once

// The second computation the run's sine and cosine are checked against:
// MPFR's, rounded to nearest into 53 bits.
#include <mpfr.h>

namespace veldran::test {

class MpfrReference {
 public:
  MpfrReference() {
    mpfr_init2(argument_, 53);
    mpfr_init2(result_, 53);
  }
  ~MpfrReference() {
    mpfr_clear(argument_);
    mpfr_clear(result_);
  }
  MpfrReference(const MpfrReference&) = delete;
  MpfrReference& operator=(const MpfrReference&) = delete;

  double Sin(double x) {
    mpfr_set_d(argument_, x, MPFR_RNDN);
    mpfr_sin(result_, argument_, MPFR_RNDN);
    return mpfr_get_d(result_, MPFR_RNDN);
  }
  double Cos(double x) {
    mpfr_set_d(argument_, x, MPFR_RNDN);
    mpfr_cos(result_, argument_, MPFR_RNDN);
    return mpfr_get_d(result_, MPFR_RNDN);
  }

 private:
  mpfr_t argument_;
  mpfr_t result_;
};

}  // namespace veldran::test
