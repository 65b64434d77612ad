#include "modem/FrameSynthesis.h"

#include <algorithm>
#include <cstdint>

#include "common/KernelClones.h"
#include "common/RangeViolation.h"
#include "common/Trigonometry.h"

namespace veldran {

namespace {

using FrameSums = std::array<Real, SamplesPerFrame>;

// Adds every selected carrier to the sums of samples first ... last, carrier
// by carrier in ascending order, so each sample takes its terms in the order
// written: sum := (cos(k t) cos(phase) + sum) + sin(k t) sin(phase). The
// carrier index h counts the odd harmonics whether they are selected or not.
// Built for the baseline and for AVX2, chosen when the program starts: the
// wider lanes hold more samples, each computed as in the baseline, with no
// fused multiply-add.
VELDRAN_KERNEL_CLONES void AddCarriers(const FrameClockTerms& clock, const PhaseTerms& phase,
                                       const Settings& settings, SampleRange range,
                                       Real* __restrict sums) {
  int firstCarrier = 0;
  int lastCarrier = CarrierCount - 1;
  if (settings.SoloHarmonic != 0) {
    firstCarrier = lastCarrier = (settings.SoloHarmonic - FirstHarmonic) / HarmonicStep;
  }
  for (int h = firstCarrier; h <= lastCarrier; ++h) {
    const Real* __restrict cosKt = clock.cosine[static_cast<std::size_t>(h)].data();
    const Real* __restrict sinKt = clock.sine[static_cast<std::size_t>(h)].data();
    const Real cosPhase = phase.cosine[static_cast<std::size_t>(h)];
    const Real sinPhase = phase.sine[static_cast<std::size_t>(h)];
    for (int i = range.first - 1; i < range.last; ++i) {
      sums[i] = (cosKt[i] * cosPhase + sums[i]) + sinKt[i] * sinPhase;
    }
  }
}

}  // namespace

Real NoiseTerm(std::int16_t r, const Settings& settings) {
  const auto wrapped = static_cast<std::uint16_t>(r - 5);
  const Real v = static_cast<Real>(wrapped) / 5.0;
  return (v * 1.0e-5) * static_cast<Real>(settings.NoiseLevel);
}

void StartSampleClock(SampleClock& clock) {
  clock.SampleStep = TwoPi / 84.0;
  clock.SampleAngle = -clock.SampleStep;
}

Real AdvanceSampleClock(SampleClock& clock) {
  clock.SampleAngle = clock.SampleAngle + clock.SampleStep;
  if (clock.SampleAngle > TwoPi) {
    clock.SampleAngle = clock.SampleAngle - TwoPi;
  }
  return clock.SampleAngle;
}

void AdvanceOverFrame(SampleClock& clock, FrameClockTerms& terms) {
  ForEachClockAngle(clock, [&terms](int h, int n, Real kt) {
    const SineCosine term = SinCos(kt);
    terms.cosine[h - 1][n - 1] = term.cosine;
    terms.sine[h - 1][n - 1] = term.sine;
  });
  terms.endAngle = clock.SampleAngle;
}

PhaseTerms PhaseTermsOf(const CarrierTables& carriers) {
  PhaseTerms terms;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const SineCosine term = SinCos(carriers.CarrierPhase[h]);
    terms.cosine[h - 1] = term.cosine;
    terms.sine[h - 1] = term.sine;
  }
  return terms;
}

void SynthesizeFrame(const FrameClockTerms& clock, const PhaseTerms& phase,
                     const Settings& settings, RandomSource& random, SampleRange range,
                     SampleTable& Samples) {
  FrameSums sums;
  for (int i = range.first - 1; i < range.last; ++i) {
    sums[i] = 0.0;
  }
  AddCarriers(clock, phase, settings, range, sums.data());
  // The noise comes after all carrier terms, one draw per sample in sample
  // order, made for the samples not computed as well. A draw has ten values,
  // so its term is taken once per value.
  if (settings.NoiseLevel != 0) {
    std::array<std::int16_t, SamplesPerFrame> draws;
    random.Draw(10, draws);
    std::array<Real, 10> noise;
    for (std::int16_t r = 0; r < 10; ++r) {
      noise[static_cast<std::size_t>(r)] = NoiseTerm(r, settings);
    }
    for (const std::int16_t r : draws) {
      if (r < 0 || r >= 10) {
        throw RangeViolation("noise draw", r, 0, 9);
      }
    }
    for (int i = range.first - 1; i < range.last; ++i) {
      sums[i] = noise[static_cast<std::size_t>(draws[i])] + sums[i];
    }
  }
  for (int i = range.first - 1; i < range.last; ++i) {
    sums[i] = sums[i] / 84.0;
  }
  const std::span<Real> computed = Samples.Entries(range.first, range.last);
  std::copy(sums.begin() + (range.first - 1), sums.begin() + range.last, computed.begin());
}

void SynthesizeFrame(const CarrierTables& carriers, const Settings& settings, RandomSource& random,
                     SampleClock& clock, SampleTable& Samples) {
  FrameClockTerms terms;
  AdvanceOverFrame(clock, terms);
  SynthesizeFrame(terms, PhaseTermsOf(carriers), settings, random, SampleRange{}, Samples);
}

}  // namespace veldran
