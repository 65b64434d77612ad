/*
 * Works out a whole run directly from its formulas, as a reference for the tests. Each frame
 * passes through modulation, synthesis, analysis and detection, and its values are kept in a
 * FrameRecord, from which the decision masks can then be built. The generator, the sample clock,
 * the carrier phases and the spectra carry over from frame to frame, so the stages must run in
 * this order and the frames in ascending order. The order of the floating-point operations matters
 * as well, because results are compared bit for bit.
 */
#include "run/tests/AsWrittenRun.h"

#include <cmath>
#include <unordered_map>

#include "common/Arithmetic.h"
#include "common/BitCast.h"
#include "common/RangeViolation.h"
#include "common/Trigonometry.h"
#include "modem/CarrierPhases.h"
#include "receiver/HarmonicAnalysis.h"

namespace veldran {

namespace {

// cos and sin of an angle, as the run's own functions give them; each angle
// worked out once a thread, for the tests' many runs.
SineCosine Terms(Real angle) {
  // Keyed by the angle's bit pattern, so only an identical angle finds a stored result and a hit
  // returns exactly what SinCos gave. One map per thread needs no lock; entries are never removed.
  thread_local std::unordered_map<std::uint64_t, SineCosine> known;
  const auto [entry, fresh] = known.try_emplace(BitCast<std::uint64_t>(angle));
  if (fresh) {
    entry->second = SinCos(angle);
  }
  return entry->second;
}

// Without noise no draw is taken at all, so the next frame's symbols follow directly in the
// generator's sequence. With noise a frame takes 70 draws.
std::array<Real, SamplesPerFrame> NoiseOfFrame(const Settings& settings, RandomSource& random) {
  std::array<Real, SamplesPerFrame> noise{};
  if (settings.NoiseLevel == 0) {
    return noise;
  }
  std::array<std::int16_t, SamplesPerFrame> draws;
  random.Draw(NoiseDrawBound, draws);
  for (std::size_t i = 0; i < draws.size(); ++i) {
    if (draws[i] < 0 || draws[i] >= NoiseDrawBound) {
      throw RangeViolation("noise draw", draws[i], 0, NoiseDrawBound - 1);
    }
    noise[i] = NoiseTerm(draws[i], settings.NoiseLevel);
  }
  return noise;
}

}  // namespace

void SynthesizeFrame(const CarrierTables& carriers, const Settings& settings, RandomSource& random,
                     SampleClock& clock, SampleTable& Samples) {
  std::array<Real, SamplesPerFrame> sums{};
  for (int n = 1; n <= SamplesPerFrame; ++n) {
    // The clock moves once per sample, outside the carrier loop, so all carriers share the same t;
    // it continues from where the previous frame left it.
    const Real t = AdvanceSampleClock(clock);
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      if (!Transmits(settings, h)) {
        continue;
      }
      const SineCosine kt = Terms(static_cast<Real>(HarmonicOf(h)) * t);
      const SineCosine phase = Terms(carriers.CarrierPhase[h]);
      Real& sum = sums[static_cast<std::size_t>(n - 1)];
      // Adds cos(kt - phase) in its expanded form. The grouping is deliberate: floating-point
      // addition is not associative, and another order could change the last bits.
      sum = (kt.cosine * phase.cosine + sum) + kt.sine * phase.sine;
    }
  }
  // The noise after all carrier terms, one draw per sample in sample order.
  const std::array<Real, SamplesPerFrame> noise = NoiseOfFrame(settings, random);
  for (int n = 1; n <= SamplesPerFrame; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    const Real withNoise = settings.NoiseLevel != 0 ? noise[i] + sums[i] : sums[i];
    Samples[n] = withNoise / static_cast<Real>(PeriodSamples);
  }
}

void AnalyzeFrame(std::int16_t f, const Settings& settings, const SampleTable& Samples,
                  Real sampleStep, Spectra& spectra) {
  std::array<Real, CarrierCount> C{};
  std::array<Real, CarrierCount> S{};
  ForEachAnalysisAngle(AnalysisWindow(settings.WindowStart), sampleStep,
                       [&](int h, int n, Real theta) {
                         const SineCosine terms = Terms(theta);
                         const auto c = static_cast<std::size_t>(h - 1);
                         C[c] = Samples[n] * terms.cosine + C[c];
                         S[c] = Samples[n] * terms.sine + S[c];
                       });
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const std::int16_t k = HarmonicOf(h);
    const SineCosine correction = Terms(CorrectionAngle(k, f));
    const auto c = static_cast<std::size_t>(h - 1);
    // Multiplies C + iS by the conjugate of the correction's unit vector, which turns the result
    // back by the correction angle.
    spectra.SpecRe.At(k, f) = correction.cosine * C[c] + correction.sine * S[c];
    spectra.SpecIm.At(k, f) = correction.cosine * S[c] - correction.sine * C[c];
  }
}

// For orders 4 and 8 the quotient is the cosine of the point's angle from the positive real axis,
// so the caller must rule out a magnitude of zero. A point exactly on the boundary is accepted,
// and any order other than 2 or 4 is judged as 8.
bool IsSymbolError(std::int16_t pskOrder, Real alignedRe, Real alignedMag) {
  switch (pskOrder) {
    case 2:
      return alignedRe < 0;
    case 4:
      return alignedRe / alignedMag < SectorCosine4;
    default:  // 8
      return alignedRe / alignedMag < SectorCosine8;
  }
}

void DetectCarrier(std::int16_t f, std::int16_t h, const Spectra& spectra, Real symbolStep,
                   std::int16_t pskOrder, CarrierDetection& d) {
  const std::int16_t k = HarmonicOf(h);
  d.ScaledRe[f] = SpectrumScale * spectra.SpecRe.At(k, f);
  d.ScaledIm[f] = SpectrumScale * spectra.SpecIm.At(k, f);
  d.Amplitude = std::sqrt(d.ScaledRe[f] * d.ScaledRe[f] + d.ScaledIm[f] * d.ScaledIm[f]);
  // Frame 1 yields only its scaled values and amplitude; the remaining fields keep what they held.
  if (f < FirstDecidedFrame) {
    return;
  }
  // Recomputed from the spectra because d is shared by all carriers and its entry for the previous
  // frame was last written for another one.
  d.ScaledRe[f - 1] = SpectrumScale * spectra.SpecRe.At(k, f - 1);
  d.ScaledIm[f - 1] = SpectrumScale * spectra.SpecIm.At(k, f - 1);
  // Z_f times the conjugate of Z_(f-1), rounded and divided by 50.
  const Real dot = d.ScaledRe[f] * d.ScaledRe[f - 1] + d.ScaledIm[f] * d.ScaledIm[f - 1];
  // The division drops the remainder. At amplitude 25 an unchanged phase gives 625 / 50 = 12 and
  // PlaneX 24; an eighth turn gives 442 / 50 = 8 and PlaneX 16.
  d.DotQ = Round(dot) / PlaneQuantum;
  d.PlaneX = Narrow16(PlaneScale * d.DotQ, "PlaneX");
  // This is the negative of the product's imaginary part, so a forward quarter turn lands on (0,
  // -24), not (0, 24).
  const Real cross = d.ScaledRe[f] * d.ScaledIm[f - 1] - d.ScaledIm[f] * d.ScaledRe[f - 1];
  d.CrossQ = Round(cross) / PlaneQuantum;
  d.PlaneY = Narrow16(PlaneScale * d.CrossQ, "PlaneY");
  // Turned back by the step sent, so that a correct symbol lies on the
  // positive real axis.
  const SineCosine turn = Terms(symbolStep);
  const Real x = d.PlaneX;
  const Real y = d.PlaneY;
  // A rotation by plus the step undoes that mirrored sign: (0, -24) turned by a quarter comes to
  // (24, 0).
  d.AlignedRe = x * turn.cosine - y * turn.sine;
  d.AlignedIm = y * turn.cosine + x * turn.sine;
  d.AlignedMag = std::sqrt(d.AlignedRe * d.AlignedRe + d.AlignedIm * d.AlignedIm);
  d.ErrorFlag = false;
  // A carrier that was not sent quantises to the zero point, which has no angle. It counts as no
  // error, and the division by the magnitude is avoided.
  if (d.AlignedMag > 0) {
    d.ErrorFlag = IsSymbolError(pskOrder, d.AlignedRe, d.AlignedMag);
  }
}

std::vector<FrameRecord> AsWrittenRun(const Settings& settings, RandomSource& random) {
  CarrierTables carriers;
  InitCarrierPhases(settings, random, carriers);
  SampleClock clock;
  StartSampleClock(clock);
  SampleTable Samples{"Samples"};
  Spectra spectra;
  CarrierDetection detection;
  std::vector<FrameRecord> frames(FrameCount);
  for (std::int16_t f = 1; f <= FrameCount; ++f) {
    FrameRecord& frame = frames[static_cast<std::size_t>(f - 1)];
    frame.frame = f;
    ModulateCarriers(settings, random, carriers);
    SynthesizeFrame(carriers, settings, random, clock, Samples);
    AnalyzeFrame(f, settings, Samples, clock.SampleStep, spectra);
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const auto c = static_cast<std::size_t>(h - 1);
      frame.CarrierPhase[c] = carriers.CarrierPhase[h];
      frame.SymbolStep[c] = carriers.SymbolStep[h];
      DetectCarrier(f, h, spectra, carriers.SymbolStep[h], settings.PskOrder, detection);
      const std::int16_t k = HarmonicOf(h);
      frame.carriers[c] = {
          h,        k, spectra.SpecRe.At(k, f), spectra.SpecIm.At(k, f), f >= FirstDecidedFrame,
          detection};
    }
    for (std::int16_t n = 1; n <= SamplesPerFrame; ++n) {
      frame.Samples[static_cast<std::size_t>(n - 1)] = Samples[n];
    }
  }
  return frames;
}

std::vector<FrameRecord> AsWrittenRun(const Settings& settings, std::uint64_t seed) {
  SeededRandom random(seed);
  return AsWrittenRun(settings, random);
}

RunDecisions DecisionsOf(const Settings& settings, const std::vector<FrameRecord>& frames) {
  RunDecisions decisions;
  for (const FrameRecord& frame : frames) {
    if (frame.frame < FirstDecidedFrame) {
      continue;
    }
    for (const CarrierRecord& carrier : frame.carriers) {
      // Carriers that are silent or have no plane point enter neither mask, so wrong is always a
      // subset of placed.
      if (!Transmits(settings, carrier.h) || !HasPlanePoint(carrier.detection)) {
        continue;
      }
      // The one must be 64 bits wide: 12 carriers in 3 decided frames need 36 bits.
      const std::uint64_t bit = std::uint64_t{1} << DecisionBit(carrier.h, frame.frame);
      decisions.placed |= bit;
      decisions.wrong |= carrier.detection.ErrorFlag ? bit : 0;
    }
  }
  return decisions;
}

}  // namespace veldran
