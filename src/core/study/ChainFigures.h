#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "run/ModelVariant.h"
#include "statistics/ChainCounts.h"
#include "statistics/PairedRatio.h"
#include "statistics/Wilson.h"
#include "study/StudyResult.h"

namespace veldran {

// What a point of a study that explains its rates shows of each step of
// the chain (ModelChain): its rate over its own decisions with the runs as
// clusters, and its ratio to the step before with the paired interval.
struct StepFigures {
  ClusterCounts clusters;
  std::optional<double> rate;  // none without a decision
  std::optional<double> designEffect;
  ProportionInterval clusterInterval;
  std::optional<RateRatio> ratio;  // to the step before; none for the first
};

std::array<StepFigures, ChainSteps> ChainFiguresOf(const PointTally& tally);

// One curve of a study that sweeps NoiseLevel: the points whose other
// settings are equal, and each step's Es/N0 at the target rate
// (interpolated on the points' Es/N0 as written, to 0.01 dB, so that the
// figure is the same on every machine) and its loss against the first
// step's.
struct ChainLoss {
  Settings settings;                // the curve's settings, NoiseLevel 0
  std::vector<std::size_t> points;  // in the study's order
  std::array<std::optional<double>, ChainSteps> esN0AtRate;
  std::array<std::optional<double>, ChainSteps> lossDb;  // none for the first step
};

// The curves of a study that explains its rates and sweeps NoiseLevel, in
// the order of their first points; none otherwise. Points without noise
// (no finite Es/N0) take no part.
std::vector<ChainLoss> ChainLosses(const StudyResult& result);

// The curve a point lies on, an index into ChainLosses; none for a point
// without noise or a study without curves.
std::optional<std::size_t> CurveOfPoint(const std::vector<ChainLoss>& losses, std::size_t point);

// Whether the study sweeps NoiseLevel, which the losses need.
bool SweepsNoiseLevel(const Study& study);

}  // namespace veldran
