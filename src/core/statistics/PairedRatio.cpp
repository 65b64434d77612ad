/*
 * Compares the error rates of two models counted on the same runs. AddRun folds one run into
 * integer sums and Add merges sums gathered separately; PairedRateRatio then needs nothing but
 * those sums to form the ratio and its interval. Floating point enters only at that last stage, so
 * the order in which runs or blocks are added cannot change the result.
 */
#include "statistics/PairedRatio.h"

#include <algorithm>
#include <cmath>

#include "common/Elementary.h"

namespace veldran {

// Call this once per run with both models' counts of that run: the squares and cross products
// cannot be recovered from totals over several runs.
void PairedCounts::AddRun(std::uint64_t errorsOfA, std::uint64_t decidedOfA,
                          std::uint64_t errorsOfB, std::uint64_t decidedOfB) {
  ++runs;
  errorsA += errorsOfA;
  decidedA += decidedOfA;
  errorSquaresA += errorsOfA * errorsOfA;
  errorsTimesDecidedA += errorsOfA * decidedOfA;
  decidedSquaresA += decidedOfA * decidedOfA;
  errorsB += errorsOfB;
  decidedB += decidedOfB;
  errorSquaresB += errorsOfB * errorsOfB;
  errorsTimesDecidedB += errorsOfB * decidedOfB;
  decidedSquaresB += decidedOfB * decidedOfB;
  errorsAErrorsB += errorsOfA * errorsOfB;
  errorsADecidedB += errorsOfA * decidedOfB;
  decidedAErrorsB += decidedOfA * errorsOfB;
  decidedADecidedB += decidedOfA * decidedOfB;
}

void PairedCounts::Add(const PairedCounts& other) {
  runs += other.runs;
  errorsA += other.errorsA;
  decidedA += other.decidedA;
  errorSquaresA += other.errorSquaresA;
  errorsTimesDecidedA += other.errorsTimesDecidedA;
  decidedSquaresA += other.decidedSquaresA;
  errorsB += other.errorsB;
  decidedB += other.decidedB;
  errorSquaresB += other.errorSquaresB;
  errorsTimesDecidedB += other.errorsTimesDecidedB;
  decidedSquaresB += other.decidedSquaresB;
  errorsAErrorsB += other.errorsAErrorsB;
  errorsADecidedB += other.errorsADecidedB;
  decidedAErrorsB += other.decidedAErrorsB;
  decidedADecidedB += other.decidedADecidedB;
}

namespace {

double AsReal(std::uint64_t count) {
  return static_cast<double>(count);
}

// sum (x'/X' - x/X)^2 from sum x'^2, sum x x' and sum x^2: 0 when the two
// models' values agree run by run.
double SpreadOfDifference(double squaresB, double products, double squaresA, double totalB,
                          double totalA) {
  // With equal counts each quotient is the same double q, and q + q equals 2.0 * q exactly, so the
  // difference is exactly 0; another grouping could leave a rounding residue.
  return (squaresB / (totalB * totalB) + squaresA / (totalA * totalA)) -
         2.0 * (products / (totalA * totalB));
}

// The variance estimate n / (n - 1) sum (u'_i - u_i)^2.
double LogRatioVariance(const PairedCounts& c) {
  // The totals are divisors here, and so is runs - 1 below; PairedRateRatio returns early unless
  // all four totals are nonzero and there are at least two runs.
  const double e = AsReal(c.errorsA);
  const double d = AsReal(c.decidedA);
  const double eB = AsReal(c.errorsB);
  const double dB = AsReal(c.decidedB);
  const double errors = SpreadOfDifference(AsReal(c.errorSquaresB), AsReal(c.errorsAErrorsB),
                                           AsReal(c.errorSquaresA), eB, e);
  const double decisions = SpreadOfDifference(AsReal(c.decidedSquaresB), AsReal(c.decidedADecidedB),
                                              AsReal(c.decidedSquaresA), dB, d);
  const double across =
      (AsReal(c.errorsTimesDecidedB) / (eB * dB) + AsReal(c.errorsTimesDecidedA) / (e * d)) -
      (AsReal(c.decidedAErrorsB) / (eB * d) + AsReal(c.errorsADecidedB) / (e * dB));
  const double sum = (errors - 2.0 * across) + decisions;
  const double runs = AsReal(c.runs);
  // A slightly negative sum would otherwise become NaN in the caller's square root.
  return std::max(0.0, runs / (runs - 1.0) * sum);  // never below 0 by rounding
}

}  // namespace

std::optional<RateRatio> PairedRateRatio(const PairedCounts& counts, double z) {
  if (counts.runs == 0 || counts.decidedA == 0 || counts.decidedB == 0 || counts.errorsA == 0) {
    return std::nullopt;
  }
  // For example, 20 errors in 1000 decisions of b against 10 in 1000 of a give a ratio of 2.
  RateRatio result{(AsReal(counts.errorsB) / AsReal(counts.decidedB)) /
                       (AsReal(counts.errorsA) / AsReal(counts.decidedA)),
                   std::nullopt, std::nullopt};
  if (counts.runs < 2 || counts.errorsB == 0) {
    return result;
  }
  const double se = std::sqrt(LogRatioVariance(counts));
  // The interval is symmetric in ln R, not in R: a ratio of 2 with z * se = 0.196 has a factor of
  // about 1.217 and runs from about 1.64 to 2.43.
  const double factor = NaturalExp(z * se);
  result.logStandardError = se;
  result.interval = RatioInterval{result.ratio / factor, result.ratio * factor};
  return result;
}

}  // namespace veldran
