#include "modem/FrameSynthesis.h"

#include <cmath>
#include <cstdint>

namespace veldran {

namespace {

Real AdvanceClock(SampleClock& clock) {
  clock.SampleAngle = clock.SampleAngle + clock.SampleStep;
  if (clock.SampleAngle > TwoPi) {
    clock.SampleAngle = clock.SampleAngle - TwoPi;
  }
  return clock.SampleAngle;
}

// Adds every selected carrier at sample n. The carrier index h counts the odd
// harmonics whether they are selected or not.
Real AddCarriers(Real sum, int n, const FrameClockTerms& clock, const PhaseTerms& phase,
                 const Settings& settings) {
  const auto& cosKt = clock.cosine[n - 1];
  const auto& sinKt = clock.sine[n - 1];
  if (settings.SoloHarmonic != 0) {
    const int h = (settings.SoloHarmonic - FirstHarmonic) / HarmonicStep;
    return (cosKt[h] * phase.cosine[h] + sum) + sinKt[h] * phase.sine[h];
  }
  for (int h = 0; h < CarrierCount; ++h) {
    sum = (cosKt[h] * phase.cosine[h] + sum) + sinKt[h] * phase.sine[h];
  }
  return sum;
}

// The noise term: r - 5 taken as an unsigned 16-bit number, so the draws
// 0 ... 4 wrap round to 65531 ... 65535 and the term never lowers a sample.
Real NoiseTerm(std::int16_t r, const Settings& settings) {
  const auto wrapped = static_cast<std::uint16_t>(r - 5);
  const Real v = static_cast<Real>(wrapped) / 5.0;
  return (v * 1.0e-5) * static_cast<Real>(settings.NoiseLevel);
}

}  // namespace

void StartSampleClock(SampleClock& clock) {
  clock.SampleStep = TwoPi / 84.0;
  clock.SampleAngle = -clock.SampleStep;
}

void AdvanceOverFrame(SampleClock& clock, FrameClockTerms& terms) {
  for (int n = 1; n <= SamplesPerFrame; ++n) {
    const Real t = AdvanceClock(clock);
    for (int h = 1; h <= CarrierCount; ++h) {
      const Real kt = static_cast<Real>(HarmonicOf(static_cast<std::int16_t>(h))) * t;
      terms.cosine[n - 1][h - 1] = std::cos(kt);
      terms.sine[n - 1][h - 1] = std::sin(kt);
    }
  }
  terms.endAngle = clock.SampleAngle;
}

PhaseTerms PhaseTermsOf(const CarrierTables& carriers) {
  PhaseTerms terms;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    terms.cosine[h - 1] = std::cos(carriers.CarrierPhase[h]);
    terms.sine[h - 1] = std::sin(carriers.CarrierPhase[h]);
  }
  return terms;
}

void SynthesizeFrame(const FrameClockTerms& clock, const PhaseTerms& phase,
                     const Settings& settings, RandomSource& random, SampleRange range,
                     SampleTable& Samples) {
  for (std::int16_t n = 1; n <= SamplesPerFrame; ++n) {
    const bool computed = n >= range.first && n <= range.last;
    Real sum = 0.0;
    if (computed) {
      sum = AddCarriers(sum, n, clock, phase, settings);
    }
    if (settings.NoiseLevel != 0) {
      const std::int16_t r = random.Random(10);
      sum = NoiseTerm(r, settings) + sum;
    }
    if (computed) {
      Samples[n] = sum / 84.0;
    }
  }
}

void SynthesizeFrame(const CarrierTables& carriers, const Settings& settings, RandomSource& random,
                     SampleClock& clock, SampleTable& Samples) {
  FrameClockTerms terms;
  AdvanceOverFrame(clock, terms);
  SynthesizeFrame(terms, PhaseTermsOf(carriers), settings, random, SampleRange{}, Samples);
}

}  // namespace veldran
