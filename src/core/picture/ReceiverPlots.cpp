/*
 * Turns one carrier's detection into white pixels that share a column set by frame and harmonic,
 * except the phase-plane point, which is placed around one centre whatever the frame.
 */
#include "picture/ReceiverPlots.h"

#include "common/Arithmetic.h"
#include "common/RunConstants.h"
#include "picture/ScreenLayout.h"
#include "raster/Palette.h"

namespace veldran {

void PlotCarrier(std::int16_t f, std::int16_t h, const CarrierDetection& detection, Graphics& g) {
  const std::int16_t k = HarmonicOf(h);
  // Harmonic 7 in frame 2 lands at 140 + 14 + 50 = 204.
  const auto x = static_cast<std::int16_t>(FrameBandWidth * (f - 1) + PixelsPerSample * k +
                                           CarrierColumnOffset);
  g.PlotPixel(x, Narrow16(SpectrumRow - Round(detection.Amplitude), "spectrum y"), White);
  if (f < FirstDecidedFrame) {
    return;
  }
  // Screen y grows downward, so subtracting makes positive values rise: a DotQ of 12 gives 250 -
  // 12 = 238.
  g.PlotPixel(x, Narrow16(CosRow - detection.DotQ, "cosine y"), White);
  g.PlotPixel(x, Narrow16(SinRow - detection.CrossQ, "sine y"), White);
  g.PlotPixel(Narrow16(detection.PlaneX + PlaneCenter.x, "phase plane x"),
              Narrow16(PlaneCenter.y - detection.PlaneY, "phase plane y"), White);
  if (detection.ErrorFlag) {
    g.PlotPixel(x, ErrorRow - ErrorMarkRise, White);
  }
}

}  // namespace veldran
