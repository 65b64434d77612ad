#include "statistics/DpskErrorRate.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace veldran {
namespace {

constexpr int RuleOrder = 20;

struct GaussLegendreRule {
  std::array<double, RuleOrder> nodes;  // on -1 ... 1
  std::array<double, RuleOrder> weights;
};

// The nodes are the roots of the Legendre polynomial P_n, found by Newton's
// method from Tricomi's estimate cos(pi (i + 3/4) / (n + 1/2)), which lies
// close enough to each root for the iteration to converge to it.
GaussLegendreRule MakeGaussLegendreRule() {
  GaussLegendreRule rule{};
  constexpr int n = RuleOrder;
  for (int i = 0; i < n; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double derivative = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      // P_n(x) and P_(n-1)(x) by the three-term recurrence.
      double p = 1.0;
      double previous = 0.0;
      for (int j = 1; j <= n; ++j) {
        const double older = previous;
        previous = p;
        p = ((2.0 * j - 1.0) * x * previous - (j - 1.0) * older) / j;
      }
      derivative = n * (x * p - previous) / (x * x - 1.0);
      const double step = p / derivative;
      x -= step;
      if (std::abs(step) < 1e-16) {
        break;
      }
    }
    rule.nodes[i] = x;
    rule.weights[i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
  }
  return rule;
}

const GaussLegendreRule& Rule() {
  static const GaussLegendreRule rule = MakeGaussLegendreRule();
  return rule;
}

// 1 - cos x as 2 sin^2(x/2), which keeps its digits for small x.
double OneMinusCos(double x) {
  const double halfSine = std::sin(x / 2.0);
  return 2.0 * halfSine * halfSine;
}

// exp(-esN0 (1 - a cos theta)) / (1 - a cos theta) with the constant factor
// exp(-esN0 (1 - a)) taken out, using 1 - a cos theta = (1 - a) +
// a (1 - cos theta). Both differences are formed by OneMinusCos, so that
// neither loses its digits near theta = 0 or for a large M.
struct ScaledIntegrand {
  double a;
  double oneMinusA;
  double esN0;

  double operator()(double theta) const {
    const double oneMinusCos = OneMinusCos(theta);
    const double denominator = oneMinusA + a * oneMinusCos;
    return std::exp(-esN0 * a * oneMinusCos) / denominator;
  }
};

double GaussLegendre(const ScaledIntegrand& f, double from, double to) {
  const GaussLegendreRule& rule = Rule();
  const double mid = (from + to) / 2.0;
  const double half = (to - from) / 2.0;
  double sum = 0.0;
  for (int i = 0; i < RuleOrder; ++i) {
    sum += rule.weights[i] * f(mid + half * rule.nodes[i]);
  }
  return sum * half;
}

constexpr double PanelTolerance = 1e-13;
constexpr int DeepestBisection = 40;

double AdaptiveGaussLegendre(const ScaledIntegrand& f, double from, double to, double whole,
                             int depth) {
  const double mid = (from + to) / 2.0;
  const double left = GaussLegendre(f, from, mid);
  const double right = GaussLegendre(f, mid, to);
  const double halves = left + right;
  if (std::abs(halves - whole) <= PanelTolerance * halves || depth >= DeepestBisection) {
    return halves;
  }
  return AdaptiveGaussLegendre(f, from, mid, left, depth + 1) +
         AdaptiveGaussLegendre(f, mid, to, right, depth + 1);
}

}  // namespace

double DpskSymbolErrorRate(int M, double esN0) {
  if (M < 2) {
    throw std::invalid_argument("the phase alphabet needs at least 2 symbols");
  }
  if (!(esN0 >= 0.0)) {
    throw std::invalid_argument("Es/N0 must be a number of at least 0");
  }
  if (std::isinf(esN0)) {
    return 0.0;
  }
  const double halfSpacing = std::numbers::pi / M;
  const double sqrtG = std::sin(halfSpacing);
  const ScaledIntegrand f{std::cos(halfSpacing), OneMinusCos(halfSpacing), esN0};
  constexpr double from = 0.0;
  constexpr double to = std::numbers::pi / 2.0;
  const double halfIntegral = AdaptiveGaussLegendre(f, from, to, GaussLegendre(f, from, to), 0);
  // Twice the half integral times sqrt(g) / (2 pi).
  return sqrtG / std::numbers::pi * std::exp(-esN0 * f.oneMinusA) * halfIntegral;
}

}  // namespace veldran
