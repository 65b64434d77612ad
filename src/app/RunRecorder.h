#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/SimulationRun.h"
#include "common/Real.h"
#include "common/RunConstants.h"

namespace veldran {

// What the receiver found for one carrier in one frame. The comparison
// values exist from frame 2 on.
struct CarrierRecord {
  std::int16_t h = 0;
  std::int16_t k = 0;
  Real SpecRe = 0.0;
  Real SpecIm = 0.0;
  Real Amplitude = 0.0;
  bool compared = false;  // false in frame 1: the fields below are not set
  std::int32_t DotQ = 0;
  std::int32_t CrossQ = 0;
  std::int16_t PlaneX = 0;
  std::int16_t PlaneY = 0;
  Real AlignedRe = 0.0;
  Real AlignedIm = 0.0;
  Real AlignedMag = 0.0;
  bool ErrorFlag = false;
};

// One frame of the run: the carrier state after its symbol steps, its
// samples and what the receiver found on each carrier.
struct FrameRecord {
  std::int16_t frame = 0;
  std::array<Real, CarrierCount> CarrierPhase{};
  std::array<Real, CarrierCount> SymbolStep{};
  std::array<Real, SamplesPerFrame> Samples{};
  std::array<CarrierRecord, CarrierCount> carriers{};
};

// Keeps every value of a run as the run computes it.
class RunRecorder : public RunObserver {
 public:
  RunRecorder() { frames_.reserve(FrameCount); }

  void CarriersModulated(std::int16_t f, const RunState& run) override;
  void FrameSynthesized(std::int16_t f, const RunState& run) override;
  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override;

  const std::vector<FrameRecord>& Frames() const { return frames_; }

 private:
  FrameRecord& Frame(std::int16_t f);

  std::vector<FrameRecord> frames_;
};

}  // namespace veldran
