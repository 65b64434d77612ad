/*
 * Copies values out of the live run state into one record per frame as the run reports its events.
 * The run counts frames, carriers and samples from 1, the records from 0, hence the index shifts.
 */
#include "run/RunRecorder.h"

namespace veldran {

FrameRecord& RunRecorder::Frame(std::int16_t f) {
  // Whichever event comes first creates the record: asking for frame 3 with one held appends 2 and
  // 3.
  while (frames_.size() < static_cast<std::size_t>(f)) {
    frames_.emplace_back();
    frames_.back().frame = static_cast<std::int16_t>(frames_.size());
  }
  return frames_[static_cast<std::size_t>(f - 1)];
}

void RunRecorder::CarriersModulated(std::int16_t f, const RunState& run) {
  FrameRecord& frame = Frame(f);
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    frame.CarrierPhase[h - 1] = run.carriers.CarrierPhase[h];
    frame.SymbolStep[h - 1] = run.carriers.SymbolStep[h];
  }
}

void RunRecorder::FrameSynthesized(std::int16_t f, const RunState& run) {
  FrameRecord& frame = Frame(f);
  for (std::int16_t n = 1; n <= SamplesPerFrame; ++n) {
    frame.Samples[n - 1] = run.Samples[n];
  }
}

void RunRecorder::CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) {
  const std::int16_t k = HarmonicOf(h);
  CarrierRecord& carrier = Frame(f).carriers[h - 1];
  carrier.h = h;
  carrier.k = k;
  carrier.SpecRe = run.spectra.SpecRe.At(k, f);
  carrier.SpecIm = run.spectra.SpecIm.At(k, f);
  carrier.compared = f >= FirstDecidedFrame;
  // Copied in frame 1 too, where compared is false.
  carrier.detection = run.detection;
}

}  // namespace veldran
