/*
 * Runs a simulated transmission in a single lane. Each entry function joins a source of draws, a
 * sink for the results and a check policy, and hands them with the shared tables to the frame loop
 * or the chain loop. The sink either rebuilds the modem's tables in a RunState and tells an
 * observer at each stage, or only marks decisions. Since the RunState is one object rewritten as
 * the run goes, an observer has to take what it wants to keep during the call.
 */
#include "run/SimulationRun.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "common/Arithmetic.h"
#include "common/DecisionSectors.h"
#include "common/DrawBounds.h"
#include "common/Elementary.h"
#include "common/KernelClones.h"
#include "common/NoiseScales.h"
#include "common/NormalDraw.h"
#include "common/RangeViolation.h"
#include "modem/CarrierPhases.h"

namespace veldran {

// The run alone: one lane.
namespace one {
// Declared before the .inc files, whose text is pasted into this namespace and so can use these
// constants.
constexpr int L = 1;
constexpr int CarrierBlock = 6;
#include "common/LaneScalars.inc"
#include "common/PortableLanes.inc"

// The lane code, after the set: the basic-operation functions, then the
// stages.
#include "common/DecisionSectorsLanes.inc"
#include "common/ElementaryLanes.inc"
#include "common/NormalDrawLanes.inc"
#include "run/RunStages.inc"

// The draws of a generator given, one at a time in the run's order.
class SourceDraws {
 public:
  explicit SourceDraws(RandomSource& random) : random_(random) {}

  // The source comes from the caller, so each value is checked before use: with a bound of 31, 0
  // to 30 pass, while -1 or 31 throws.
  I Draw(const DrawBound& bound) {
    const auto n = static_cast<std::int16_t>(bound.n);
    const std::int16_t r = random_.Random(n);
    if (r < 0 || r >= n) {
      throw RangeViolation("random draw", r, 0, n - 1);
    }
    return I{r};
  }

  // Each noise draw's value stands for its word: the word's value mod 10.
  void NoiseWords(SampleSpan span, U* words) {
    // All draws of the frame are taken and checked even when the span is shorter. Otherwise the
    // generator would lag behind and the next frame's draws would land on the wrong carriers and
    // samples.
    std::array<std::int16_t, SamplesPerFrame> draws;
    random_.Draw(NoiseDrawBound, draws);
    for (const std::int16_t r : draws) {
      if (r < 0 || r >= NoiseDrawBound) {
        throw RangeViolation("noise draw", r, 0, NoiseDrawBound - 1);
      }
    }
    // Entries outside the span are left unwritten, so nothing may read them.
    for (int i = span.first; i <= span.last; ++i) {
      words[i] = U{static_cast<std::uint64_t>(draws[static_cast<std::size_t>(i)])};
    }
  }

 private:
  RandomSource& random_;
};

// What the picture, the snapshot and the recorded runs need: every value of
// the run in the modem's own tables, told to the observer at each moment.
class Recording {
 public:
  static constexpr bool RecordsValues = true;

  // The observer is asked once, here, whether it reads every sample; a different answer later in
  // the run changes nothing.
  Recording(const RunTables& tables, RunObserver& observer)
      : observer_(observer),
        run_(tables),
        span_(observer.ReadsEverySample() ? SampleSpan{} : SpanOf(tables.window)) {}

  SampleSpan Computed() const { return span_; }
  void Started(const LaneCarriers& carriers) {
    SetCarriers(carriers);
    observer_.RunStarts(run_);
  }
  void Modulated(std::int16_t f, const LaneCarriers& carriers) {
    SetCarriers(carriers);
    observer_.CarriersModulated(f, run_);
  }
  // The lane's samples count from 0 and the table from 1, hence the shift. Table entries outside
  // the span are not written.
  void Synthesized(std::int16_t f, const D* samples) {
    for (int i = span_.first; i <= span_.last; ++i) {
      run_.Samples[i + 1] = samples[i];
    }
    observer_.FrameSynthesized(f, run_);
  }
  // Rows are addressed by harmonic number, not by carrier index. The observer gets no call of its
  // own here and first sees these values when a carrier is detected.
  void Analyzed(std::int16_t f, const D* specRe, const D* specIm) {
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      run_.spectra.SpecRe.At(HarmonicOf(h), f) = specRe[h - 1];
      run_.spectra.SpecIm.At(HarmonicOf(h), f) = specIm[h - 1];
    }
  }
  // Carriers that are not sent are reported too; an observer such as LinkRun finds its entries by
  // counting 12 reports per frame.
  bool Decides(int /*h*/) const { return true; }
  // The lane code counts carriers from 0, observers from 1.
  void Detected(std::int16_t f, int h, const CarrierFound& c) {
    SetDetection(f, c);
    observer_.CarrierDetected(f, static_cast<std::int16_t>(h + 1), run_);
  }
  bool FrameFinished(std::int16_t f) { return observer_.FrameFinished(f); }
  void Ended() { observer_.RunEnds(run_); }

 private:
  // The lane carries phases and steps as indexes into the shared state tables; here they become
  // the angles that observers read.
  void SetCarriers(const LaneCarriers& carriers) {
    const PhaseStates& states = run_.tables.states;
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const auto c = static_cast<std::size_t>(h - 1);
      run_.carriers.CarrierPhase[h] = states.phase[static_cast<std::size_t>(carriers.phase[c])];
      run_.carriers.SymbolStep[h] = states.step[static_cast<std::size_t>(carriers.step[c])];
    }
  }

  void SetDetection(std::int16_t f, const CarrierFound& c) {
    CarrierDetection& d = run_.detection;
    d.ScaledRe[f] = c.scaledRe;
    d.ScaledIm[f] = c.scaledIm;
    d.Amplitude = c.amplitude;
    // The first frame has no predecessor to compare with, so the plane and alignment fields keep
    // their former contents.
    if (f < FirstDecidedFrame) {
      return;
    }
    // One detection record serves all carriers in turn, so the previous frame's entries still
    // belong to another carrier and must be replaced with this one's.
    d.ScaledRe[f - 1] = c.previousRe;
    d.ScaledIm[f - 1] = c.previousIm;
    d.DotQ = static_cast<std::int32_t>(c.dot.steps);
    d.CrossQ = static_cast<std::int32_t>(c.cross.steps);
    d.PlaneX = static_cast<std::int16_t>(c.dot.coordinate);
    d.PlaneY = static_cast<std::int16_t>(c.cross.coordinate);
    d.AlignedRe = c.alignedRe;
    d.AlignedIm = c.alignedIm;
    d.AlignedMag = c.alignedMag;
    d.ErrorFlag = c.wrong != 0;
  }

  RunObserver& observer_;
  // Holds references to the run's tables and settings, so those must outlive the recording.
  RunState run_;
  SampleSpan span_;
};

}  // namespace one

// Each entry is built whole, its stages inlined, for the baseline and for
// AVX2 (see common/KernelClones.h).
VELDRAN_FLATTENED_KERNEL_CLONES bool SimulateSeededRun(const RunTables& tables, std::uint64_t seed,
                                                       RunObserver& observer) {
  one::GeneratorDraws draws(&seed);
  one::Recording recording(tables, observer);
  one::ThrowAtOnce checks;
  return one::RunFrames(tables, draws, recording, checks);
}

bool SimulateRun(const RunTables& tables, RandomSource& random, RunObserver& observer) {
  if (tables.variant.noise == NoiseModel::Gaussian) {
    // Refused before anything is drawn, so the caller's generator has not moved. SourceDraws can
    // only supply values from 0 to 9 as noise words.
    throw std::invalid_argument(
        "a run on a given generator has its draws' values, not their words: no Gaussian noise");
  }
  one::SourceDraws draws(random);
  one::Recording recording(tables, observer);
  one::ThrowAtOnce checks;
  return one::RunFrames(tables, draws, recording, checks);
}

VELDRAN_FLATTENED_KERNEL_CLONES RunDecisions DecideRun(const RunTables& tables,
                                                       std::uint64_t seed) {
  one::GeneratorDraws draws(&seed);
  one::MarkDecisions marks(tables);
  one::ThrowAtOnce checks;
  one::RunFrames(tables, draws, marks, checks);
  // Both are bit masks with one bit for each carrier and decided frame, laid out as in DecisionsOf
  // of the tests.
  return {marks.placed, marks.wrong};
}

VELDRAN_FLATTENED_KERNEL_CLONES ChainDecisions DecideChainRun(const RunTables& tables,
                                                              std::uint64_t seed) {
  one::GeneratorDraws draws(&seed);
  one::ChainMarks marks;
  one::ThrowAtOnce checks;
  one::RunChain(tables, draws, marks, checks);
  ChainDecisions decisions;
  // Entry i of the result belongs to ModelChain[i], an order the assertions below hold fixed.
  for (int step = 0; step < ChainSteps; ++step) {
    decisions.steps[static_cast<std::size_t>(step)] = {marks.placed[step], marks.wrong[step]};
  }
  return decisions;
}

// The chain's stages run its steps in this order.
static_assert(ModelChain.size() == ChainSteps);
// If ModelChain were reordered without its stages, decisions would be filed under the wrong model;
// these lines make that a build error.
static_assert(ModelChain[0].model == ModelVariant{NoiseModel::Gaussian, DetectorModel::Ideal});
static_assert(ModelChain[1].model == ModelVariant{NoiseModel::Centred, DetectorModel::Ideal});
static_assert(ModelChain[2].model == ModelVariant{NoiseModel::Spec, DetectorModel::Ideal});
static_assert(ModelChain[3].model == ModelVariant{NoiseModel::Spec, DetectorModel::ExactSectors});
static_assert(ModelChain[4].model.IsSpec());

// Both observers look at the same RunState, so one that reads every sample is enough to require
// the whole frame.
bool ObserverPair::ReadsEverySample() const {
  return first_.ReadsEverySample() || second_.ReadsEverySample();
}
void ObserverPair::RunStarts(const RunState& run) {
  first_.RunStarts(run);
  second_.RunStarts(run);
}
void ObserverPair::CarriersModulated(std::int16_t f, const RunState& run) {
  first_.CarriersModulated(f, run);
  second_.CarriersModulated(f, run);
}
void ObserverPair::FrameSynthesized(std::int16_t f, const RunState& run) {
  first_.FrameSynthesized(f, run);
  second_.FrameSynthesized(f, run);
}
void ObserverPair::CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) {
  first_.CarrierDetected(f, h, run);
  second_.CarrierDetected(f, h, run);
}
bool ObserverPair::FrameFinished(std::int16_t f) {
  // The first answer is stored so that the second observer is always told. Joining the two calls
  // directly with && would skip the second whenever the first returned false.
  const bool goOn = first_.FrameFinished(f);
  return second_.FrameFinished(f) && goOn;
}
void ObserverPair::RunEnds(const RunState& run) {
  first_.RunEnds(run);
  second_.RunEnds(run);
}

}  // namespace veldran
