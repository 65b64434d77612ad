#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/Random.h"
#include "modem/tests/ScriptedRandom.h"
#include "receiver/HarmonicAnalysis.h"
#include "receiver/tests/TransmittedFrames.h"

namespace veldran {
namespace {

constexpr Real NaN = std::numeric_limits<Real>::quiet_NaN();

bool IsCarrierRow(int k) {
  return k >= FirstHarmonic && k <= LastHarmonic && k % 2 != 0;
}

Settings Quiet(std::int16_t windowStart, std::int16_t soloHarmonic = 0,
               std::int16_t phaseMode = 0) {
  Settings settings;
  settings.PhaseMode = phaseMode;
  settings.PskOrder = 4;
  settings.SoloHarmonic = soloHarmonic;
  settings.WindowStart = windowStart;
  return settings;
}

// A busy run: random initial phases and symbols and noise on every sample.
Settings Busy(std::int16_t windowStart) {
  Settings settings = Quiet(windowStart, 0, 3);
  settings.Modulate = 1;
  settings.RandomSymbols = 1;
  settings.PskOrder = 8;
  settings.NoiseLevel = 40;
  return settings;
}

struct Pair {
  Real re;
  Real im;
};

Pair PairOf(const Spectra& spectra, int k, int f) {
  return {spectra.SpecRe.At(k, f), spectra.SpecIm.At(k, f)};
}

// The correlation written out directly: sample n at angle n k 2 pi / 84
// (whole turns taken out in integers), then the clock's advance of
// (f - 1) * 70 samples undone.
Pair CorrelateDirectly(const SampleTable& samples, int first, int last, int k, int f) {
  Real C = 0.0;
  Real S = 0.0;
  for (int n = first; n <= last; ++n) {
    const Real angle = ((n * k) % 84) * TwoPi / 84.0;
    C += samples[n] * std::cos(angle);
    S += samples[n] * std::sin(angle);
  }
  const Real advance = (((f - 1) * 70 * k) % 84) * TwoPi / 84.0;
  return {C * std::cos(advance) - S * std::sin(advance),
          S * std::cos(advance) + C * std::sin(advance)};
}

TEST(AnalyzeFrame, SingleCarrierGivesAQuarterOnItsOwnRowOnly) {
  for (std::int16_t start = 1; start <= 29; ++start) {
    SCOPED_TRACE(testing::Message() << "WindowStart " << start);
    ScriptedRandom random;
    TransmittedFrames run(Quiet(start, 21), random);
    run.RunAllFrames();
    for (int f = 1; f <= FrameCount; ++f) {
      for (int k = 1; k <= 36; ++k) {
        const Pair pair = PairOf(run.spectra(), k, f);
        EXPECT_NEAR(pair.re, 0.0, 1e-9) << "k " << k << " frame " << f;
        EXPECT_NEAR(pair.im, k == 21 ? 0.25 : 0.0, 1e-9) << "k " << k << " frame " << f;
      }
    }
  }
}

TEST(AnalyzeFrame, FullWindowSeesEveryCarrierAloneInEveryFrame) {
  for (const std::int16_t start : {1, 15, 29}) {
    SCOPED_TRACE(testing::Message() << "WindowStart " << start);
    ScriptedRandom random;
    TransmittedFrames run(Quiet(start, 0, 1), random);
    run.RunAllFrames();
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const int k = HarmonicOf(h);
      const Real phase = run.carriers().CarrierPhase[h] + k * TwoPi / 84.0;
      const Pair first = PairOf(run.spectra(), k, 1);
      EXPECT_NEAR(first.re, 0.25 * std::cos(phase), 1e-9) << "carrier " << h;
      EXPECT_NEAR(first.im, 0.25 * std::sin(phase), 1e-9) << "carrier " << h;
      for (int f = 2; f <= FrameCount; ++f) {
        const Pair pair = PairOf(run.spectra(), k, f);
        EXPECT_NEAR(std::hypot(pair.re, pair.im), 0.25, 1e-9);
        EXPECT_NEAR(pair.re, first.re, 1e-12) << "carrier " << h << " frame " << f;
        EXPECT_NEAR(pair.im, first.im, 1e-12) << "carrier " << h << " frame " << f;
      }
    }
  }
}

TEST(AnalyzeFrame, ShortWindowNoLongerSeparatesTheCarriers) {
  ScriptedRandom random;
  TransmittedFrames solo(Quiet(30, 21), random);
  solo.RunAllFrames();
  Real largestOther = 0.0;
  for (int f = 1; f <= FrameCount; ++f) {
    EXPECT_NEAR(solo.spectra().SpecIm.At(21, f), 0.2381, 1e-4) << "frame " << f;
    for (int k = FirstHarmonic; k <= LastHarmonic; k += HarmonicStep) {
      if (k != 21) {
        largestOther = std::max({largestOther, std::abs(solo.spectra().SpecRe.At(k, f)),
                                 std::abs(solo.spectra().SpecIm.At(k, f))});
      }
    }
  }
  EXPECT_GT(largestOther, 0.011);
  EXPECT_LT(largestOther, 0.013);

  // With every carrier on, unchanged phases no longer give unchanged pairs.
  // A start of 30 only leaves out sample 29 of the full window; with all
  // phases 0 that sample is 1/7 in frame 3 (clock angle 0), whereas the
  // patterns of PhaseMode 1 and 2 happen to sum to 0 there in every frame.
  TransmittedFrames all(Quiet(30, 0, 0), random);
  all.RunAllFrames();
  Real largestChange = 0.0;
  for (int f = 2; f <= FrameCount; ++f) {
    for (int k = FirstHarmonic; k <= LastHarmonic; k += HarmonicStep) {
      const Pair now = PairOf(all.spectra(), k, f);
      const Pair before = PairOf(all.spectra(), k, f - 1);
      largestChange =
          std::max({largestChange, std::abs(now.re - before.re), std::abs(now.im - before.im)});
    }
  }
  EXPECT_GT(largestChange, 1e-3);
}

TEST(AnalyzeFrame, WritesOnlyTheCarrierRows) {
  SeededRandom random(20250611);
  TransmittedFrames run(Busy(12), random);
  run.RunAllFrames();
  for (int f = 1; f <= FrameCount; ++f) {
    for (int k = 1; k <= 36; ++k) {
      if (IsCarrierRow(k)) {
        EXPECT_NE(run.spectra().SpecRe.At(k, f), 0.0) << "k " << k << " frame " << f;
      } else {
        EXPECT_EQ(run.spectra().SpecRe.At(k, f), 0.0) << "k " << k << " frame " << f;
        EXPECT_EQ(run.spectra().SpecIm.At(k, f), 0.0) << "k " << k << " frame " << f;
      }
    }
  }
}

// A start of 0 names no sample: its window is samples 1 to 41 at the angles
// of a start of 1, so it must give what a start of 1 gives once sample 42
// contributes nothing.
TEST(AnalyzeFrame, WindowStartZeroIsStartOneWithoutSample42) {
  SeededRandom random(7);
  TransmittedFrames run(Busy(0), random);
  Spectra fromZero;
  Spectra fromOne;
  run.RunAllFrames();
  for (std::int16_t f = 1; f <= FrameCount; ++f) {
    const SampleTable& samples = run.FrameSamples(f);
    SampleTable poisoned = samples;
    poisoned[42] = NaN;
    for (int n = SamplesPerFrame + 1; n <= PeriodSamples; ++n) {
      poisoned[n] = NaN;
    }
    SampleTable withoutSample42 = samples;
    withoutSample42[42] = 0.0;
    EXPECT_NO_THROW(AnalyzeFrame(f, Quiet(0), poisoned, run.SampleStep(), fromZero));
    AnalyzeFrame(f, Quiet(1), withoutSample42, run.SampleStep(), fromOne);
    for (int k = FirstHarmonic; k <= LastHarmonic; k += HarmonicStep) {
      EXPECT_EQ(fromZero.SpecRe.At(k, f), fromOne.SpecRe.At(k, f)) << "k " << k << " frame " << f;
      EXPECT_EQ(fromZero.SpecIm.At(k, f), fromOne.SpecIm.At(k, f)) << "k " << k << " frame " << f;
    }
  }
}

// Every sample outside the window is poisoned, so a read past either end
// shows up; the result must match the correlation written out directly,
// which checks the running angle, its reduction and the frame correction.
TEST(AnalyzeFrame, MatchesTheCorrelationWrittenOut) {
  struct Case {
    std::int16_t start;
    int first;
    int last;
  };
  const Case cases[] = {{0, 1, 41},   {1, 1, 42},   {2, 2, 43},   {17, 17, 58},
                        {29, 29, 70}, {30, 30, 70}, {34, 34, 70}, {35, 35, 70}};
  SeededRandom random(42);
  TransmittedFrames run(Busy(1), random);
  run.RunAllFrames();
  for (std::int16_t f = 1; f <= FrameCount; ++f) {
    const SampleTable& samples = run.FrameSamples(f);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "WindowStart " << c.start << ", frame " << f);
      SampleTable poisoned = samples;
      for (int n = 1; n <= PeriodSamples; ++n) {
        if (n < c.first || n > c.last) {
          poisoned[n] = NaN;
        }
      }
      Spectra spectra;
      ClearSpectra(spectra);
      AnalyzeFrame(f, Quiet(c.start), poisoned, run.SampleStep(), spectra);
      for (int k = FirstHarmonic; k <= LastHarmonic; k += HarmonicStep) {
        const Pair expected = CorrelateDirectly(samples, c.first, c.last, k, f);
        EXPECT_NEAR(spectra.SpecRe.At(k, f), expected.re, 1e-12) << "k " << k;
        EXPECT_NEAR(spectra.SpecIm.At(k, f), expected.im, 1e-12) << "k " << k;
      }
    }
  }
}

}  // namespace
}  // namespace veldran
