/*
 * Runs the frame sequence on one RunState and reports each stage to an observer. Symbol steps
 * change the carriers, synthesis turns them into samples, analysis turns those into spectra, and
 * detection reads the spectra carrier by carrier. The evaluation mode picks tables or direct
 * formulas at each stage, so it must be set before the run starts. PrepareRun has to come before
 * SimulateRun.
 */
#include "run/SimulationRun.h"

#include "common/RunConstants.h"
#include "modem/CarrierPhases.h"
#include "receiver/HarmonicAnalysis.h"

namespace veldran {

namespace {

void Synthesize(std::int16_t f, SampleRange computed, RunState& run) {
  if (run.evaluation == Evaluation::AsWritten) {
    FrameClockTerms clockTerms;
    AdvanceOverFrame(run.clock, clockTerms);
    SynthesizeFrame(clockTerms, PhaseTermsOf(run.carriers), run.settings, run.random, computed,
                    run.Samples);
    return;
  }
  const FrameClockTerms& clockTerms = run.tables.clock[static_cast<std::size_t>(f - 1)];
  // The table path does not advance the clock itself, so the frame's end angle is stored here to
  // keep the run state current.
  run.clock.SampleAngle = clockTerms.endAngle;
  SynthesizeFrame(clockTerms, run.tables.phases.TermsOf(run.carriers), run.settings, run.random,
                  computed, run.Samples);
}

void Analyze(std::int16_t f, RunState& run) {
  if (run.evaluation == Evaluation::AsWritten) {
    AnalyzeFrame(f, run.settings, run.Samples, run.clock.SampleStep, run.spectra);
    return;
  }
  AnalyzeFrame(f, run.tables.analysis, run.Samples, run.spectra);
}

void Detect(std::int16_t f, std::int16_t h, RunState& run) {
  const Real step = run.carriers.SymbolStep[h];
  // The turn belongs to the step this carrier took in this frame, so detection must follow the
  // frame's modulation.
  const StepTurn sent =
      run.evaluation == Evaluation::AsWritten ? StepTurnOf(step) : run.tables.TurnOf(step);
  DetectCarrier(f, h, run.spectra, sent, run.settings.PskOrder, run.detection);
}

}  // namespace

// ownTables_ is declared before tables and so is initialised first; swapping the members would
// bind the reference through an unset pointer.
RunState::RunState(const Settings& accepted, RandomSource& source)
    : ownTables_(std::make_unique<const RunTables>(accepted)),
      tables(*ownTables_),
      settings(accepted),
      random(source) {}

// ownTables_ stays null here, and the caller must keep the shared tables alive as long as this
// state.
RunState::RunState(const RunTables& shared, RandomSource& source)
    : tables(shared), settings(shared.settings), random(source) {}

void PrepareRun(RunState& run) {
  InitCarrierPhases(run.settings, run.random, run.carriers);
}

bool SimulateRun(RunState& run, RunObserver& observer) {
  observer.RunStarts(run);
  StartSampleClock(run.clock);
  ClearSpectra(run.spectra);
  // Asked once, before the first frame, so an observer's answer holds for the whole run.
  const SampleRange computed =
      observer.ReadsEverySample() ? SampleRange{} : AnalysisWindow(run.settings.WindowStart);
  for (std::int16_t f = 1; f <= FrameCount; ++f) {
    if (run.evaluation == Evaluation::AsWritten) {
      ModulateCarriers(run.settings, run.random, run.carriers);
    } else {
      ModulateCarriers(run.settings, run.tables.steps, run.random, run.carriers);
    }
    observer.CarriersModulated(f, run);
    Synthesize(f, computed, run);
    observer.FrameSynthesized(f, run);
    Analyze(f, run);
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      Detect(f, h, run);
      observer.CarrierDetected(f, h, run);
    }
    // Checked after all carriers of the frame are reported; a stop skips RunEnds, even when it
    // comes after the last frame.
    if (!observer.FrameFinished(f)) {
      return false;
    }
  }
  observer.RunEnds(run);
  return true;
}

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
  // The first answer is stored so that the second observer hears of the frame even when the first
  // one stops the run.
  const bool goOn = first_.FrameFinished(f);
  return second_.FrameFinished(f) && goOn;
}
void ObserverPair::RunEnds(const RunState& run) {
  first_.RunEnds(run);
  second_.RunEnds(run);
}

}  // namespace veldran
