#pragma once

namespace veldran {

// The reference curve is plotted beside the counted rates and is no value of
// a run, so its sines and cosines are the C library's, not the run's own
// correctly rounded ones: its last bits may differ between machines.
//
// The textbook symbol error rate of M-ary differential PSK, detected by
// comparing each symbol's phase with the previous one's, in white Gaussian
// noise of the same strength on both symbols. esN0 is the linear ratio of
// the symbol energy |s|^2 to N0 = E|n|^2, the noise power of one complex
// baseband sample (N0/2 in each of the in-phase and quadrature parts).
//
// Pawula's single-integral form, with g = sin^2(pi/M) and a = sqrt(1 - g)
// = cos(pi/M):
//
//   P = sqrt(g) / (2 pi) * integral over theta from -pi/2 to pi/2 of
//       exp(-esN0 (1 - a cos theta)) / (1 - a cos theta) d theta.
//
// For M = 2, a = 0 and the integrand is the constant exp(-esN0), so
// P = exp(-esN0) / 2; at esN0 = 0 the integral is elementary and P is
// (M - 1)/M, a guess among M phases.
//
// The integrand is even, so the integral is twice that over 0 ... pi/2; the
// factor exp(-esN0 (1 - a)) is taken out, which leaves a smooth integrand of
// at most 1 / (1 - a) at theta = 0 and keeps tiny error rates from
// underflowing before the result itself does. The integrand is analytic on
// the interval (1 - a cos theta never vanishes), so a Gauss-Legendre rule
// converges exponentially on any panel the integrand's peak is not narrow
// against; the peak narrows as 1/sqrt(esN0), so the panels are bisected
// where a panel's rule and the sum of its halves' differ by more than
// 1e-13 of the panel's value. As the integrand is positive, that bounds the
// relative error of the whole integral too; adaptive Simpson would need
// thousands of points for the 1e-10 that Gauss-Legendre reaches with a few
// panels.
//
// M must be at least 2 and esN0 at least 0 (+infinity gives 0); anything
// else is an std::invalid_argument.
double DpskSymbolErrorRate(int M, double esN0);

}  // namespace veldran
