#pragma once

// The run transcribed as its formulas are written, for the tests: every
// stage on the modem's own tables, one carrier and one sample at a time,
// each cosine and sine taken where the formula needs it. The run the
// programs make (run/RunStages.inc, at every lane width) is held to it bit
// for bit.

#include <array>
#include <cstdint>
#include <vector>

#include "common/Random.h"
#include "common/Real.h"
#include "modem/CarrierTables.h"
#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"
#include "receiver/CarrierDetection.h"
#include "run/RunDecisions.h"
#include "run/RunRecorder.h"
#include "settings/Settings.h"

namespace veldran {

// The next frame: advances the clock over its 70 samples and fills
// Samples[1..70] with the sum of the carriers that send, each
// cos(k t) cos(phase) + sin(k t) sin(phase) in ascending order, plus the
// noise term of a draw of Random(10) per sample when NoiseLevel is not 0,
// divided by the fundamental's period.
void SynthesizeFrame(const CarrierTables& carriers, const Settings& settings, RandomSource& random,
                     SampleClock& clock, SampleTable& Samples);

// Correlates the window of frame f with each carrier frequency and rotates
// the result by the frame's clock correction; fills column f of the 12
// carrier rows.
void AnalyzeFrame(std::int16_t f, const Settings& settings, const SampleTable& Samples,
                  Real sampleStep, Spectra& spectra);

// Carrier h in frame f: its amplitude; from frame 2 on its comparison with
// the previous frame (dot and cross value, quantised), its phase-plane point,
// and whether that point, turned back by the step sent, falls outside the
// decision sector of PskOrder.
void DetectCarrier(std::int16_t f, std::int16_t h, const Spectra& spectra, Real symbolStep,
                   std::int16_t pskOrder, CarrierDetection& detection);

// The decision alone: is the aligned point outside the accepted sector?
bool IsSymbolError(std::int16_t pskOrder, Real alignedRe, Real alignedMag);

// The whole run as written on the given generator, or on a fresh one seeded
// with seed: every value of every frame.
std::vector<FrameRecord> AsWrittenRun(const Settings& settings, RandomSource& random);
std::vector<FrameRecord> AsWrittenRun(const Settings& settings, std::uint64_t seed);

// The run's decisions as the statistics count them, from its values.
RunDecisions DecisionsOf(const Settings& settings, const std::vector<FrameRecord>& frames);

}  // namespace veldran
