/*
 * Builds two repeatable plots from formulas instead of measurements. A noise level becomes a
 * signal-to-noise ratio, DpskSymbolErrorRate turns that into an expected rate, Wobble shifts it a
 * little, and Measured converts the rounded error count into a point with its interval. No random
 * numbers are used, so each call gives the same plot.
 */
#include "plot/tests/SamplePlots.h"

#include <cmath>
#include <numbers>
#include <string>

namespace veldran {

namespace {

constexpr double Z95 = 1.959963984540054;

// Symbol-to-noise ratio that a noise level stands for in these samples.
double SymbolToNoise(double noiseLevel) {
  // Level 0 is 20 dB, a ratio of 100; level 40 is 10 dB, a ratio of 10.
  return std::pow(10.0, (20.0 - 0.25 * noiseLevel) / 10.0);
}

double Q(double x) {
  // Going through erfc keeps precision in the far tail, where 1 - erf would cancel to zero.
  return 0.5 * std::erfc(x / std::numbers::sqrt2);
}

// The textbook symbol error rate of M-ary differential PSK.
double DpskSymbolErrorRate(int order, double noiseLevel) {
  const double gamma = SymbolToNoise(noiseLevel);
  if (order == 2) {
    return 0.5 * std::exp(-gamma);
  }
  return 2.0 * Q(std::sqrt(2.0 * gamma) * std::sin(std::numbers::pi / (std::sqrt(2.0) * order)));
}

// A measured point from an error count: Wilson's interval, and for no
// errors the exact one-sided bound.
PlotPoint Measured(double x, double errors, double symbols) {
  // Zero errors in 24000 symbols give an upper bound of about 1.5e-4.
  if (errors == 0.0) {
    return {x, 0.0, 0.0, 1.0 - std::pow(0.025, 1.0 / symbols), true};
  }
  const double rate = errors / symbols;
  const double z2 = Z95 * Z95;
  const double centre = (rate + z2 / (2.0 * symbols)) / (1.0 + z2 / symbols);
  // `errors` must not exceed `symbols`, or rate * (1 - rate) turns negative under the root.
  const double half = Z95 / (1.0 + z2 / symbols) *
                      std::sqrt(rate * (1.0 - rate) / symbols + z2 / (4.0 * symbols * symbols));
  return {x, rate, centre - half, centre + half, false};
}

// A repeatable wobble standing in for the spread of a real count.
double Wobble(int i, int j) {
  // The factor stays between 0.82 and 1.18.
  return 1.0 + 0.18 * std::sin(1.7 * i + 2.3 * j);
}

}  // namespace

Plot SampleErrorRatePlot() {
  constexpr double Symbols = 24000.0;
  Plot plot;
  plot.title = "Symbol error rate, 2000 frames of 12 carriers per point";
  plot.xLabel = "NoiseLevel";
  plot.yLabel = "symbol error rate (bars: 95 % interval)";
  for (int order : {2, 4, 8}) {
    PlotCurve curve{"PskOrder " + std::to_string(order), {}};
    for (int noise = 0; noise <= 99; noise += 9) {
      const double expected = DpskSymbolErrorRate(order, noise) * Wobble(noise, order);
      // Rounding to whole errors yields the zero-error points: an expected rate below about 2.1e-5
      // is less than half an error.
      curve.points.push_back(Measured(noise, std::round(expected * Symbols), Symbols));
    }
    plot.curves.push_back(curve);
    ReferenceCurve reference{"reference M-DPSK, M = " + std::to_string(order), {}};
    for (int noise = 0; noise <= 99; ++noise) {
      reference.points.emplace_back(noise, DpskSymbolErrorRate(order, noise));
    }
    plot.references.push_back(reference);
  }
  return plot;
}

Plot SampleCarrierPlot() {
  constexpr double Symbols = 2000.0;
  Plot plot;
  plot.title = "Symbol error rate per carrier, PskOrder 4";
  plot.xLabel = "harmonic";
  plot.yLabel = "symbol error rate (bars: 95 % interval)";
  for (int harmonic = 7; harmonic <= 29; harmonic += 2) {
    plot.xTics.push_back(harmonic);
  }
  for (int noise : {24, 40, 55}) {
    PlotCurve curve{"NoiseLevel " + std::to_string(noise), {}};
    for (double harmonic : plot.xTics) {
      // The factor rises from 1 at harmonic 7 to 4.3 at harmonic 29, so the carriers differ
      // visibly.
      const double tilt = 1.0 + 0.15 * (harmonic - 7.0);
      const double expected =
          DpskSymbolErrorRate(4, noise) * tilt * Wobble(static_cast<int>(harmonic), noise);
      curve.points.push_back(Measured(harmonic, std::round(expected * Symbols), Symbols));
    }
    plot.curves.push_back(curve);
  }
  return plot;
}

}  // namespace veldran
