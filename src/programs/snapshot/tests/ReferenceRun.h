#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "raster/Framebuffer.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"

namespace veldran::snapshot_test {

// One carrier of one frame, read straight from the run's tables at the
// moment it was detected.
struct CarrierValues {
  Real SpecRe = 0.0;
  Real SpecIm = 0.0;
  Real Amplitude = 0.0;
  std::int32_t DotQ = 0;
  std::int32_t CrossQ = 0;
  std::int16_t PlaneX = 0;
  std::int16_t PlaneY = 0;
  Real AlignedRe = 0.0;
  Real AlignedIm = 0.0;
  Real AlignedMag = 0.0;
  bool ErrorFlag = false;
};

struct FrameValues {
  std::array<Real, CarrierCount> CarrierPhase{};
  std::array<Real, CarrierCount> SymbolStep{};
  std::array<Real, SamplesPerFrame> Samples{};
  std::array<CarrierValues, CarrierCount> carriers{};
};

// The run the tool makes from these settings and this seed, made here in
// the test's own process: its picture and its values.
struct ReferenceRun {
  Framebuffer screen;
  std::array<FrameValues, FrameCount> frames{};
};

ReferenceRun RunInProcess(const Settings& settings, std::uint64_t seed);

}  // namespace veldran::snapshot_test
