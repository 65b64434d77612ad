/*
 * Checks the samples SynthesizeFrame produces against closed formulas and against one another. A
 * Transmitter holds the phases, clock, generator and sample table of one run, and each NextFrame
 * call continues where the last one ended. The tests cover the starting angle, solo harmonics,
 * continuity from frame to frame, and the size and draw count of the noise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "modem/CarrierPhases.h"
#include "modem/FrameSynthesis.h"
#include "modem/tests/ScriptedRandom.h"
#include "run/tests/AsWrittenRun.h"

namespace veldran {
namespace {

using Frame = std::vector<Real>;  // Samples[1..70] of one frame, from index 0

// The synthesis stage on its own: carriers that keep their initial pattern
// (or the phases a test gives them), the clock, and the frames synthesised
// one after another.
class Transmitter {
 public:
  explicit Transmitter(const Settings& settings, std::vector<std::int16_t> draws = {},
                       std::int16_t laterDraws = 0)
      : settings_(settings), random_(std::move(draws), laterDraws) {
    InitCarrierPhases(settings_, random_, carriers_);
    StartSampleClock(clock_);
  }

  // Leaves the clock running, so the order and number of calls decide which part of the signal
  // comes back.
  Frame NextFrame() {
    SynthesizeFrame(carriers_, settings_, random_, clock_, samples_);
    Frame frame;
    for (std::int16_t n = 1; n <= SamplesPerFrame; ++n) {
      frame.push_back(samples_[n]);
    }
    return frame;
  }

  CarrierTables& carriers() { return carriers_; }
  const SampleClock& clock() const { return clock_; }
  const ScriptedRandom& random() const { return random_; }

 private:
  Settings settings_;
  ScriptedRandom random_;
  CarrierTables carriers_;
  SampleClock clock_;
  SampleTable samples_{"Samples"};
};

Settings AllCarriers(std::int16_t phaseMode = 0) {
  Settings settings;
  settings.PhaseMode = phaseMode;
  settings.PskOrder = 4;
  settings.WindowStart = 1;
  return settings;
}

TEST(SynthesizeFrame, FirstSampleOfTheRunLiesAtAngleZero) {
  struct Case {
    std::int16_t soloHarmonic;
    Real firstSample;
  };
  // At angle 0 and phase 0 every sending carrier contributes cos 0 = 1. Twelve carriers give 12 /
  // 84 = 1 / 7, a solo carrier 1 / 84.
  const Case cases[] = {{0, 1.0 / 7.0}, {7, 1.0 / 84.0}, {21, 1.0 / 84.0}, {29, 1.0 / 84.0}};
  for (const Case& c : cases) {
    Settings settings = AllCarriers();
    settings.SoloHarmonic = c.soloHarmonic;
    Transmitter transmitter(settings);
    EXPECT_DOUBLE_EQ(transmitter.NextFrame()[0], c.firstSample)
        << "SoloHarmonic " << c.soloHarmonic;
  }
}

TEST(SynthesizeFrame, SoloHarmonicSendsOnlyItsOwnCarrier) {
  for (const std::int16_t k : {7, 19, 29}) {
    SCOPED_TRACE(testing::Message() << "SoloHarmonic " << k);
    Settings settings = AllCarriers();
    settings.SoloHarmonic = k;
    Transmitter transmitter(settings);
    // Every carrier gets its own phase; only carrier (k - 5) / 2 may show.
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      transmitter.carriers().CarrierPhase[h] = 0.37 * h;
    }
    // Carrier h has harmonic 2 h + 5, so harmonic 19 belongs to carrier 7 and its phase is 0.37 *
    // 7 = 2.59.
    const Real phase = 0.37 * ((k - 5) / 2);
    const Frame frame = transmitter.NextFrame();
    for (int n = 1; n <= SamplesPerFrame; ++n) {
      const Real t = (n - 1) * TwoPi / 84.0;
      EXPECT_NEAR(frame[n - 1], std::cos(k * t - phase) / 84.0, 1e-14) << "sample " << n;
    }
  }
}

TEST(SynthesizeFrame, ClockRunsOnAcrossFrames) {
  Transmitter transmitter(AllCarriers(1));
  std::vector<Frame> frames;
  std::vector<Real> clockAfter;
  for (int f = 1; f <= FrameCount; ++f) {
    frames.push_back(transmitter.NextFrame());
    clockAfter.push_back(transmitter.clock().SampleAngle);
  }
  // Frame f starts (f - 1) * 70 samples on, i.e. 70, 56 and 42 samples into
  // the 84-sample period for frames 2, 3 and 4.
  struct Stretch {
    int frame;
    int firstSample;
    int frameOneSample;
    int count;
  };
  // Frame 2 starts 70 samples into the period, so its first 14 samples finish it and sample 15
  // matches sample 1 of frame 1, leaving 56 to compare. Frame 4 starts 42 samples in, so its
  // sample 1 matches sample 43, and frame 1 has 28 left from there.
  const Stretch stretches[] = {{2, 15, 1, 56}, {3, 29, 1, 42}, {4, 1, 43, 28}};
  for (const Stretch& s : stretches) {
    for (int i = 0; i < s.count; ++i) {
      EXPECT_NEAR(frames[s.frame - 1][s.firstSample - 1 + i], frames[0][s.frameOneSample - 1 + i],
                  1e-12)
          << "frame " << s.frame << " sample " << s.firstSample + i;
    }
  }
  // After frame f the clock stands at sample 70 f - 1 of the run, modulo 84.
  const int lastSampleSteps[] = {69, 55, 41, 27};
  for (int f = 1; f <= FrameCount; ++f) {
    EXPECT_NEAR(clockAfter[f - 1], lastSampleSteps[f - 1] * TwoPi / 84.0, 1e-12) << "frame " << f;
  }
}

TEST(SynthesizeFrame, NoiseOnlyEverRaisesASample) {
  // r - 5 as an unsigned 16-bit number, divided by 5.
  const Real noiseValue[10] = {13106.2, 13106.4, 13106.6, 13106.8, 13107.0,
                               0.0,     0.2,     0.4,     0.6,     0.8};
  struct Case {
    std::int16_t soloHarmonic;
    std::int16_t level;
  };
  const Case cases[] = {{0, 99}, {0, 10}, {21, 1}};
  for (const Case& c : cases) {
    for (std::int16_t r = 0; r < 10; ++r) {
      SCOPED_TRACE(testing::Message()
                   << "SoloHarmonic " << c.soloHarmonic << ", level " << c.level << ", r = " << r);
      Settings settings = AllCarriers(1);
      settings.SoloHarmonic = c.soloHarmonic;
      const Frame clean = Transmitter(settings).NextFrame();
      settings.NoiseLevel = c.level;
      // The queue is empty, so each draw returns r and the whole frame gets the same noise.
      Transmitter noisy(settings, {}, r);
      const Frame frame = noisy.NextFrame();
      // One draw per sample, however many carriers send.
      EXPECT_EQ(noisy.random().Bounds(), std::vector<std::int16_t>(SamplesPerFrame, 10));
      const Real rise = (noiseValue[r] * 1.0e-5) * c.level;
      for (int n = 0; n < SamplesPerFrame; ++n) {
        EXPECT_GE(frame[n], clean[n]);
        // Multiplying by 84 undoes the division by PeriodSamples. With r = 0 and level 10 the rise
        // is 13106.2 * 1e-5 * 10 = 1.31062.
        EXPECT_NEAR((frame[n] - clean[n]) * 84.0, rise, 1e-12);
        if (r == 5) {
          EXPECT_EQ(frame[n], clean[n]) << "the draw 5 adds nothing";
        }
      }
    }
  }
}

}  // namespace
}  // namespace veldran
