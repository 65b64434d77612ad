#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "receiver/CarrierDetection.h"
#include "run/SimulationRun.h"

namespace veldran {

// What the receiver found for one carrier in one frame: its spectrum pair
// and the detection values, of which the comparison values (DotQ on) exist
// from frame 2 on only.
struct CarrierRecord {
  std::int16_t h = 0;
  std::int16_t k = 0;
  Real SpecRe = 0.0;
  Real SpecIm = 0.0;
  bool compared = false;
  CarrierDetection detection;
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
