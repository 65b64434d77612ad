// The textbook's model, Gaussian noise and the ideal detector, against the
// M-DPSK reference: at M = 2, 4 and 8 and two noise levels each, with fixed
// seeds and 20000 errors a point (a standard error of about 1 % of the
// rate), the measured rate lies within 4 of its standard errors with the
// runs as clusters, and the 12 carriers' rates agree by a chi-square test
// (each carrier's variance with its own design effect). This checks the
// simulator's noise, analysis and decision and the reference's integral end
// to end.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "settings/SampleSettings.h"
#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"
#include "study/StudyScheduler.h"

namespace veldran {
namespace {

// The chi-square value of 11 degrees of freedom that is passed with
// probability 1e-3.
constexpr double ChiSquare11At1e3 = 31.264;

struct Case {
  std::int16_t pskOrder;
  std::int16_t noiseLevel;
};

// Noise levels where errors are frequent, so that each point takes a few
// blocks: rates of 3 % to 11 %.
constexpr Case Cases[] = {{2, 30}, {2, 40}, {4, 20}, {4, 25}, {8, 10}, {8, 12}};

Study TextbookStudy(const Case& c) {
  Study study;
  study.base = SampleSettings();  // all carriers, random symbols, window from 10
  study.base.PhaseMode = 3;
  study.base.PskOrder = c.pskOrder;
  study.base.NoiseLevel = c.noiseLevel;
  study.variant = {NoiseModel::Gaussian, DetectorModel::Ideal};
  study.runs = 1'000'000;
  study.minErrors = 20000;
  study.seed = 25;
  return study;
}

TEST(TextbookModel, AgreesWithTheReferenceAndAcrossItsCarriers) {
  for (const Case& c : Cases) {
    SCOPED_TRACE("M = " + std::to_string(c.pskOrder) + ", NoiseLevel " +
                 std::to_string(c.noiseLevel));
    const Study study = TextbookStudy(c);
    const std::atomic<bool> running{false};
    StudyListener quiet;
    const StudyRun run = CountStudy(study, Shard{}, running, quiet);
    const PointTally& tally = run.result.points.front().tally;
    const ClusterCounts clusters = ClusterCountsOf(tally);
    ASSERT_GE(clusters.errors, 20000u);
    // Every carrier is decided under the ideal detector.
    ASSERT_EQ(clusters.decided, tally.Runs() * 36);

    const double decided = static_cast<double>(clusters.decided);
    const double rate = static_cast<double>(clusters.errors) / decided;
    const double deff = DesignEffect(clusters).value();
    const double standardError = std::sqrt(deff * rate * (1.0 - rate) / decided);
    const double reference = DpskSymbolErrorRate(c.pskOrder, ModelEsN0(c.noiseLevel));
    const double z = (rate - reference) / standardError;
    EXPECT_LE(std::fabs(z), 4.0) << "rate " << rate << ", reference " << reference;
    RecordProperty("z M" + std::to_string(c.pskOrder) + " L" + std::to_string(c.noiseLevel),
                   std::to_string(z));

    double chiSquare = 0.0;
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const ClusterCounts carrier = CarrierClusterCounts(tally, h);
      const double n = static_cast<double>(carrier.decided);
      const double p = static_cast<double>(carrier.errors) / n;
      const double variance = DesignEffect(carrier).value() * rate * (1.0 - rate) / n;
      chiSquare += (p - rate) * (p - rate) / variance;
    }
    EXPECT_LT(chiSquare, ChiSquare11At1e3);
    RecordProperty("chi2 M" + std::to_string(c.pskOrder) + " L" + std::to_string(c.noiseLevel),
                   std::to_string(chiSquare));
  }
}

}  // namespace
}  // namespace veldran
