/*
 * Draws one run into an in-memory framebuffer within the test's own process and records its
 * numbers on the way. DrawRun calls back into an observer, which copies phases, samples and
 * detections into the frame array of the same result that holds the picture. The run's tables
 * count frames, carriers and samples from 1, the stored arrays from 0, so each copy shifts the
 * index by one.
 */
#include "snapshot/tests/ReferenceRun.h"

#include "picture/PictureDrawing.h"
#include "raster/Graphics.h"

namespace veldran::snapshot_test {

namespace {

// Copies the values out of the run's tables as the run reaches them.
class Collector : public RunObserver {
 public:
  explicit Collector(std::array<FrameValues, FrameCount>& frames) : frames_(frames) {}

  void CarriersModulated(std::int16_t f, const RunState& run) override {
    for (int h = 1; h <= CarrierCount; ++h) {
      Frame(f).CarrierPhase[h - 1] = run.carriers.CarrierPhase[h];
      Frame(f).SymbolStep[h - 1] = run.carriers.SymbolStep[h];
    }
  }

  void FrameSynthesized(std::int16_t f, const RunState& run) override {
    for (int n = 1; n <= SamplesPerFrame; ++n) {
      Frame(f).Samples[n - 1] = run.Samples[n];
    }
  }

  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override {
    // The spectra are looked up by harmonic, the result is stored by carrier; run.detection has no
    // carrier index at all.
    const int k = HarmonicOf(h);
    const CarrierDetection& d = run.detection;
    Frame(f).carriers[h - 1] = {run.spectra.SpecRe.At(k, f),
                                run.spectra.SpecIm.At(k, f),
                                d.Amplitude,
                                d.DotQ,
                                d.CrossQ,
                                d.PlaneX,
                                d.PlaneY,
                                d.AlignedRe,
                                d.AlignedIm,
                                d.AlignedMag,
                                d.ErrorFlag};
  }

 private:
  // Frame 1 is element 0; at() throws for f = 0 or anything above FrameCount.
  FrameValues& Frame(std::int16_t f) { return frames_.at(static_cast<std::size_t>(f - 1)); }

  std::array<FrameValues, FrameCount>& frames_;
};

}  // namespace

ReferenceRun RunInProcess(const Settings& settings, std::uint64_t seed) {
  ReferenceRun reference;
  Graphics g(reference.screen);
  Collector collector(reference.frames);
  DrawRun(settings, seed, g, collector);
  return reference;
}

}  // namespace veldran::snapshot_test
