// The first runs of every variant of the model against what a hand derives
// from the generator's words and the run's recorded values: each sample's
// noise moved from the draws' by the variant's term, and each carrier's
// decision by the angle of its comparison turned back by the step sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "common/NormalDraw.h"
#include "common/Random.h"
#include "run/RecordedRun.h"

namespace veldran {
namespace {

// Steps of pi / 2 at random on all carriers, fixed initial phases (no
// draws before frame 1), noise level 40, a full window.
const Settings Case{.PhaseMode = 1,
                    .Modulate = 1,
                    .PskOrder = 4,
                    .RandomSymbols = 1,
                    .SoloHarmonic = 0,
                    .NoiseLevel = 40,
                    .WindowStart = 10};
constexpr std::uint64_t FirstSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

// The next word Random(n) accepts from the generator.
std::uint64_t AcceptedWord(SplitMix64& generator, std::uint64_t n) {
  std::uint64_t word = generator.Next();
  while (word < (0 - n) % n) {
    word = generator.Next();
  }
  return word;
}

// The generator's words of each frame's 70 noise draws: each frame draws
// its 12 symbols first.
std::vector<std::vector<std::uint64_t>> NoiseWordsOfTheRun(std::uint64_t seed) {
  SplitMix64 generator(seed);
  std::vector<std::vector<std::uint64_t>> frames;
  for (int f = 0; f < FrameCount; ++f) {
    for (int h = 0; h < CarrierCount; ++h) {
      AcceptedWord(generator, SymbolDrawBound);
    }
    std::vector<std::uint64_t> words;
    for (int n = 0; n < SamplesPerFrame; ++n) {
      words.push_back(AcceptedWord(generator, NoiseDrawBound));
    }
    frames.push_back(words);
  }
  return frames;
}

// The sample's noise under the variant less the draws' own: 0, the draws'
// mean taken away, or the Gaussian value of the word in place of v; the
// sum of the carriers is the same, so the samples differ by this over 84.
double NoiseShift(NoiseModel noise, std::uint64_t word) {
  const double v = static_cast<std::uint16_t>(word % 10 - 5) / 5.0;
  const double level = Case.NoiseLevel * 1e-5;
  switch (noise) {
    case NoiseModel::Centred:
      return -6553.5 * level;
    case NoiseModel::Gaussian:
      // The draws' standard deviation: Var v = 2/25 + 65531^2/100.
      return (std::sqrt(42943119.69) * NormalOfAcceptedWord(word) - v) * level;
    case NoiseModel::Spec:
    default:
      return 0.0;
  }
}

// The decision by angles: the comparison (x, y) turned back by the step
// lies within half the spacing, pi / 4, of the positive axis; a rounded
// point exactly on the edge (|x| = |y|) is a tie and no error, and the
// point 0 no decision (nor error) of the rounded detectors.
bool ErrsByAngle(double x, double y, double step, bool rounded) {
  if (rounded && x == 0 && y == 0) {
    return false;
  }
  double angle = std::atan2(y, x) + step;
  angle = std::remainder(angle, 2 * std::numbers::pi);
  if (rounded && std::fabs(x) == std::fabs(y)) {
    return std::fabs(angle) > std::numbers::pi / 4 + 0.1;  // on an edge: only across
  }
  return std::fabs(angle) > std::numbers::pi / 4;
}

TEST(VariantRun, EachVariantsFirstRunsAreThoseOfTheHandsFormulas) {
  int decisionsApart = 0;
  for (const NoiseModel noise : {NoiseModel::Spec, NoiseModel::Centred, NoiseModel::Gaussian}) {
    for (const DetectorModel detector :
         {DetectorModel::Spec, DetectorModel::ExactSectors, DetectorModel::Ideal}) {
      const ModelVariant variant{noise, detector};
      SCOPED_TRACE(VariantText(variant));
      for (const std::uint64_t seed : FirstSeeds) {
        const RecordedRun spec = RecordSeededRun(Case, seed);
        RunObserver nobody;
        const RecordedRun run = RecordSeededRun(Case, variant, seed, nobody);
        const auto words = NoiseWordsOfTheRun(seed);
        for (int f = 0; f < FrameCount; ++f) {
          const FrameRecord& frame = run.recorder.Frames()[static_cast<std::size_t>(f)];
          const FrameRecord& specFrame = spec.recorder.Frames()[static_cast<std::size_t>(f)];
          for (int n = 0; n < SamplesPerFrame; ++n) {
            const auto i = static_cast<std::size_t>(n);
            EXPECT_NEAR(frame.Samples[i] - specFrame.Samples[i],
                        NoiseShift(noise, words[static_cast<std::size_t>(f)][i]) / 84.0, 1e-12)
                << "seed " << seed << ", frame " << f + 1 << ", sample " << n + 1;
          }
          if (frame.frame < FirstDecidedFrame) {
            continue;
          }
          for (const CarrierRecord& carrier : frame.carriers) {
            const CarrierDetection& d = carrier.detection;
            const double step = frame.SymbolStep[static_cast<std::size_t>(carrier.h - 1)];
            const double dot =
                d.ScaledRe[frame.frame] * d.ScaledRe[frame.frame - 1] +
                d.ScaledIm[frame.frame] * d.ScaledIm[frame.frame - 1];
            const double cross =
                d.ScaledRe[frame.frame] * d.ScaledIm[frame.frame - 1] -
                d.ScaledIm[frame.frame] * d.ScaledRe[frame.frame - 1];
            bool expected = d.ErrorFlag;
            if (detector == DetectorModel::Ideal) {
              expected = ErrsByAngle(dot, cross, step, false);
            } else if (detector == DetectorModel::ExactSectors) {
              expected = ErrsByAngle(d.PlaneX, d.PlaneY, step, true);
            } else {
              expected = d.AlignedMag > 0 && d.AlignedRe / d.AlignedMag < 0.707;
            }
            EXPECT_EQ(d.ErrorFlag, expected)
                << "seed " << seed << ", frame " << frame.frame << ", carrier " << carrier.h;
            const bool specErrs =
                spec.recorder.Frames()[static_cast<std::size_t>(f)]
                    .carriers[static_cast<std::size_t>(carrier.h - 1)]
                    .detection.ErrorFlag;
            decisionsApart += d.ErrorFlag != specErrs ? 1 : 0;
          }
        }
      }
    }
  }
  // The variants do decide otherwise.
  EXPECT_GT(decisionsApart, 20);
}

}  // namespace
}  // namespace veldran
