#include "modem/FrameSynthesis.h"

#include <array>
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

// cos and sin of every carrier's phase: the phases hold still for the whole
// frame, so they are taken once per frame rather than once per sample (the
// same function of the same argument, hence the same bits).
struct PhaseTerms {
  std::array<Real, CarrierCount + 1> cosine{};
  std::array<Real, CarrierCount + 1> sine{};
};

PhaseTerms TermsOf(const CarrierTables& carriers) {
  PhaseTerms terms;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    terms.cosine[h] = std::cos(carriers.CarrierPhase[h]);
    terms.sine[h] = std::sin(carriers.CarrierPhase[h]);
  }
  return terms;
}

// Adds every selected carrier at clock angle t. The carrier index h counts
// the odd harmonics whether they are selected or not.
Real AddCarriers(Real sum, Real t, const PhaseTerms& phase, const Settings& settings) {
  std::int16_t h = 0;
  for (std::int16_t k = FirstHarmonic; k <= LastHarmonic; ++k) {
    if (k % 2 == 0) {
      continue;
    }
    ++h;
    if (settings.SoloHarmonic == 0 || k == settings.SoloHarmonic) {
      const Real kt = static_cast<Real>(k) * t;
      sum = (std::cos(kt) * phase.cosine[h] + sum) + std::sin(kt) * phase.sine[h];
    }
  }
  return sum;
}

// The noise term: r - 5 taken as an unsigned 16-bit number, so the draws
// 0 ... 4 wrap round to 65531 ... 65535 and the term never lowers a sample.
Real AddNoise(Real sum, const Settings& settings, RandomSource& random) {
  const std::int16_t r = random.Random(10);
  const auto wrapped = static_cast<std::uint16_t>(r - 5);
  const Real v = static_cast<Real>(wrapped) / 5.0;
  return (v * 1.0e-5) * static_cast<Real>(settings.NoiseLevel) + sum;
}

}  // namespace

void StartSampleClock(SampleClock& clock) {
  clock.SampleStep = TwoPi / 84.0;
  clock.SampleAngle = -clock.SampleStep;
}

void SynthesizeFrame(const CarrierTables& carriers, const Settings& settings, RandomSource& random,
                     SampleClock& clock, SampleTable& Samples) {
  const PhaseTerms phase = TermsOf(carriers);
  for (std::int16_t n = 1; n <= SamplesPerFrame; ++n) {
    Real sum = 0.0;
    const Real t = AdvanceClock(clock);
    sum = AddCarriers(sum, t, phase, settings);
    if (settings.NoiseLevel != 0) {
      sum = AddNoise(sum, settings, random);
    }
    Samples[n] = sum / 84.0;
  }
}

}  // namespace veldran
