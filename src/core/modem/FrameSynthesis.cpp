/*
 * Steps the sample clock through a frame and stores the cosine and sine of each carrier's angle.
 * StartSampleClock must run once before the first frame; later frames carry on from the angle the
 * last one left.
 */
#include "modem/FrameSynthesis.h"

#include "common/Trigonometry.h"

namespace veldran {

CarrierRange SendingCarriers(const Settings& settings) {
  // Begins as the empty range 12 ... 1, which stays if no carrier sends.
  CarrierRange sending{CarrierCount, 1};
  for (std::int16_t h = CarrierCount; h >= 1; --h) {
    if (Transmits(settings, h)) {
      sending.first = h;
      sending.last = sending.last < h ? h : sending.last;
    }
  }
  return sending;
}

void StartSampleClock(SampleClock& clock) {
  clock.SampleStep = TwoPi / static_cast<Real>(PeriodSamples);
  // One step below 0, because AdvanceSampleClock adds the step before it returns.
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

}  // namespace veldran
