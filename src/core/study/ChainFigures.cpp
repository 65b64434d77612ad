/*
 * Turns a point's chain counts into figures for each step, and groups the points of a noise sweep
 * into curves to read off the Es/N0 and the loss at a target rate. ChainLosses collects the points
 * of each curve first; InterpolateLosses then takes their rates from ChainFiguresOf and their
 * Es/N0 from WrittenEsN0. Step 0 is the reference for the losses.
 */
#include "study/ChainFigures.h"

#include <algorithm>

#include "statistics/EsN0Figures.h"
#include "statistics/LossAtRate.h"

namespace veldran {

std::array<StepFigures, ChainSteps> ChainFiguresOf(const PointTally& tally) {
  std::array<StepFigures, ChainSteps> figures{};
  const ChainCounts& chain = tally.Chain();
  for (std::size_t s = 0; s < figures.size(); ++s) {
    StepFigures& step = figures[s];
    step.clusters = chain.Clusters(s);
    // Without a decision the rate stays empty rather than becoming 0 / 0.
    if (step.clusters.decided > 0) {
      step.rate =
          static_cast<double>(step.clusters.errors) / static_cast<double>(step.clusters.decided);
    }
    step.designEffect = DesignEffect(step.clusters);
    step.clusterInterval = ClusterInterval(step.clusters);
    // Step 0 has no step before it to be paired with, so its ratio stays empty.
    if (s > 0) {
      step.ratio = PairedRateRatio(chain.Paired(s));
    }
  }
  return figures;
}

bool SweepsNoiseLevel(const Study& study) {
  return std::any_of(study.sweeps.begin(), study.sweeps.end(),
                     [](const Sweep& sweep) { return sweep.rule->name == "NoiseLevel"; });
}

namespace {

// Es/N0 in dB as it is written, "13.88" read back as 1388 / 100: the same
// double wherever the text is the same, and the text is held the same
// everywhere (statistics/EsN0Figures.h).
std::optional<double> WrittenEsN0(int noiseLevel) {
  const std::optional<std::string> text = EsN0DecibelsText(noiseLevel);
  if (!text) {
    return std::nullopt;
  }
  long long hundredths = 0;
  // The sign is kept apart because the digits alone lose it: "-0.35" reads as 35 hundredths and
  // becomes -0.35. The point is skipped, so the text must have two decimals.
  bool negative = false;
  for (const char c : *text) {
    if (c == '-') {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      hundredths = 10 * hundredths + (c - '0');
    }
  }
  return static_cast<double>(negative ? -hundredths : hundredths) / 100.0;
}

// Gives points that differ only in noise level the same key.
Settings WithoutNoiseLevel(Settings settings) {
  settings.NoiseLevel = 0;
  return settings;
}

void InterpolateLosses(const StudyResult& result, double targetRate, ChainLoss& curve) {
  std::array<std::vector<SweepPoint>, ChainSteps> sweeps;
  for (const std::size_t p : curve.points) {
    const PointResult& point = result.points[p];
    const std::optional<double> esN0 = WrittenEsN0(point.settings.NoiseLevel);
    const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(point.tally);
    for (std::size_t s = 0; s < figures.size(); ++s) {
      // A point is left out only of the steps where it has no rate, so the sweeps may differ in
      // length. A rate of 0 is still passed on.
      if (esN0 && figures[s].rate) {
        sweeps[s].push_back({*esN0, *figures[s].rate});
      }
    }
  }
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    curve.esN0AtRate[s] = EsN0AtRate(sweeps[s], targetRate);
    if (s > 0) {
      curve.lossDb[s] = LossDecibels(sweeps[s], sweeps[0], targetRate);
    }
  }
}

}  // namespace

std::vector<ChainLoss> ChainLosses(const StudyResult& result) {
  std::vector<ChainLoss> curves;
  if (!result.study.explain || !SweepsNoiseLevel(result.study)) {
    return curves;
  }
  for (std::size_t p = 0; p < result.points.size(); ++p) {
    const Settings& settings = result.points[p].settings;
    // Noiseless points belong to no curve. Levels 0, 20 and 40 at two values of PskOrder give two
    // curves of two points each.
    if (settings.NoiseLevel == 0) {
      continue;
    }
    const Settings key = WithoutNoiseLevel(settings);
    auto curve = std::find_if(curves.begin(), curves.end(),
                              [&key](const ChainLoss& c) { return c.settings == key; });
    if (curve == curves.end()) {
      curves.push_back({key, {}, {}, {}});
      // push_back may move the elements, so the iterator is taken anew.
      curve = std::prev(curves.end());
    }
    curve->points.push_back(p);
  }
  for (ChainLoss& curve : curves) {
    InterpolateLosses(result, result.study.explainAt, curve);
  }
  return curves;
}

// A point is on at most one curve, so the first match is the answer; a noiseless point gives
// nullopt.
std::optional<std::size_t> CurveOfPoint(const std::vector<ChainLoss>& losses, std::size_t point) {
  for (std::size_t c = 0; c < losses.size(); ++c) {
    const auto& points = losses[c].points;
    if (std::find(points.begin(), points.end(), point) != points.end()) {
      return c;
    }
  }
  return std::nullopt;
}

}  // namespace veldran
