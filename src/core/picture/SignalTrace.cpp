#include "picture/SignalTrace.h"

#include "common/Arithmetic.h"
#include "common/RunConstants.h"
#include "picture/ScreenLayout.h"
#include "raster/Palette.h"

namespace veldran {

namespace {

// A single carrier is twelve times weaker than the sum of all; it gets a
// larger scale so its trace stays readable.
std::int16_t VerticalScale(const Settings& settings) {
  return settings.SoloHarmonic != 0 ? 1000 : 400;
}

bool IsWindowMarker(std::int16_t n, const Settings& settings) {
  return n == settings.WindowStart || n == settings.WindowStart + WindowSpan;
}

}  // namespace

void PlotSignalTrace(std::int16_t f, const SampleTable& Samples, const Settings& settings,
                     Graphics& g) {
  const std::int16_t scale = VerticalScale(settings);
  std::int16_t x = 0;
  for (std::int16_t n = 1; n <= SamplesPerFrame; ++n) {
    const Real v = static_cast<Real>(scale) * Samples[n];
    x = static_cast<std::int16_t>(FrameBandWidth * (f - 1) + PixelsPerSample * n +
                                  SampleColumnOffset);
    g.PlotPixel(x, SignalRow, Green);
    if (IsWindowMarker(n, settings)) {
      g.DrawLine(x, SignalRow - MarkerReach, x, SignalRow + MarkerReach);
    }
    const std::int16_t y = Narrow16(SignalRow - Round(v), "signal trace y");
    g.PlotPixel(x, y, White);
  }
  g.DrawLine(x, SignalRow - TickReach, x, SignalRow + TickReach);
}

}  // namespace veldran
