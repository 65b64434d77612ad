/*
 * Turns a screen pixel into a sentence on what the plot shows there. DescribePixel moves the pixel
 * into viewport coordinates, picks a band by height, and hands the column to that band's text
 * function. Those functions turn the column back into a frame and a sample or carrier by inverting
 * the plot's spacing, then read the recorded values of the run, which stays unchanged. Only the
 * phase plane is searched by distance instead.
 */
#include "web/PointerReadout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "common/RunConstants.h"
#include "picture/ScreenLayout.h"

namespace veldran {

namespace {

std::string Format(const char* format, auto... values) {
  char text[256];
  // Text beyond 255 characters is cut off, not overrun. The values pass through C varargs, so
  // strings must come as char pointers.
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The frame whose band holds viewport column vx, 1 ... 4, or 0 outside.
int FrameAt(int vx) {
  // Division truncates toward zero, so a column just left of the viewport would also give frame 1;
  // the vx >= 0 test below rejects it.
  const int frame = vx / FrameBandWidth + 1;
  return vx >= 0 && frame <= FrameCount ? frame : 0;
}

// The carrier (1 ... 12) whose column lies nearest to vx in frame f's band.
int CarrierAt(int vx, int frame) {
  const double k = (vx - FrameBandWidth * (frame - 1) - CarrierColumnOffset) /
                   static_cast<double>(PixelsPerSample);
  // Rounds to the nearest carrier: a k lying 2.6 harmonic steps past FirstHarmonic gives 3 + 1 =
  // carrier 4. The clamp gives columns beyond either end to the first or last carrier.
  const long h = std::lround((k - FirstHarmonic) / HarmonicStep) + 1;
  return static_cast<int>(std::clamp<long>(h, 1, CarrierCount));
}

// Frame and h count from 1, the containers from 0. Callers must rule out frame 0 first, since its
// index would wrap to a huge value and at() would throw.
const CarrierRecord& Carrier(const DrawnRun& run, int frame, int h) {
  return run.recorder.Frames()
      .at(static_cast<std::size_t>(frame - 1))
      .carriers.at(static_cast<std::size_t>(h - 1));
}

std::string SignalText(const DrawnRun& run, int vx) {
  const int frame = FrameAt(vx);
  if (frame == 0) {
    return "signal trace";
  }
  const long n = std::lround((vx - FrameBandWidth * (frame - 1) - SampleColumnOffset) /
                             static_cast<double>(PixelsPerSample));
  // Sample numbers are not clamped as carriers are: a column in the band's margin names the frame
  // alone.
  if (n < 1 || n > SamplesPerFrame) {
    return Format("signal trace, frame %d", frame);
  }
  const Real value = run.recorder.Frames()
                         .at(static_cast<std::size_t>(frame - 1))
                         .Samples.at(static_cast<std::size_t>(n - 1));
  return Format("signal trace: frame %d, sample %ld, value %.6g", frame, n, value);
}

std::string SpectrumText(const DrawnRun& run, int vx) {
  const int frame = FrameAt(vx);
  if (frame == 0) {
    return "spectrum";
  }
  const int h = CarrierAt(vx, frame);
  return Format("spectrum: frame %d, harmonic %d (carrier %d), amplitude %.6g", frame,
                HarmonicOf(static_cast<std::int16_t>(h)), h,
                Carrier(run, frame, h).detection.Amplitude);
}

// The cosine and sine rows stand over frames 2 to 4 only.
std::string PhaseDifferenceText(const DrawnRun& run, int vx, bool cosine) {
  const int frame = FrameAt(vx);
  const char* const band =
      cosine ? "cosine of the phase difference" : "sine of the phase difference";
  // Covers both 0, outside the bands, and frame 1, which has no earlier frame to be compared with.
  if (frame < 2) {
    return band;
  }
  const int h = CarrierAt(vx, frame);
  const CarrierDetection& d = Carrier(run, frame, h).detection;
  // The row draws the quantised value as that many pixels above its zero
  // line: the value is its own unit on the picture.
  const std::int32_t value = cosine ? d.DotQ : d.CrossQ;
  const long pixels = std::labs(static_cast<long>(value));
  const std::string drawn = value == 0 ? "on"
                                       : Format("%ld pixel%s %s", pixels, pixels == 1 ? "" : "s",
                                                value < 0 ? "below" : "above");
  return Format(
      "%s: frame %d, harmonic %d (carrier %d), %s %d: the quantised %s product with frame %d, "
      "drawn %s the row's zero line",
      band, frame, HarmonicOf(static_cast<std::int16_t>(h)), h, cosine ? "DotQ" : "CrossQ", value,
      cosine ? "dot" : "cross", frame - 1, drawn.c_str());
}

// The compared carrier whose plane point lies nearest to plane point (px, py).
std::string PlaneText(const DrawnRun& run, int px, int py) {
  int bestFrame = 0;
  int bestCarrier = 0;
  long best = std::numeric_limits<long>::max();
  for (int frame = 2; frame <= FrameCount; ++frame) {
    for (int h = 1; h <= CarrierCount; ++h) {
      const CarrierDetection& d = Carrier(run, frame, h).detection;
      const long dx = d.PlaneX - px;
      const long dy = d.PlaneY - py;
      // Squared distances order the points as well as true ones. The strict comparison keeps the
      // first of equally near points: the lowest frame, then the lowest carrier.
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        bestFrame = frame;
        bestCarrier = h;
      }
    }
  }
  const CarrierDetection& d = Carrier(run, bestFrame, bestCarrier).detection;
  return Format(
      "phase plane at (%d, %d): nearest point carrier %d (harmonic %d), frame %d, at (%d, %d)", px,
      py, bestCarrier, HarmonicOf(static_cast<std::int16_t>(bestCarrier)), bestFrame, d.PlaneX,
      d.PlaneY);
}

// The symbol a step stands for: the step in units of 2 pi / M.
long SymbolOf(Real step, int pskOrder) {
  const long symbol = std::lround(step / (2 * std::numbers::pi / pskOrder));
  // C++ remainders keep the sign, so M is added before the second one. With M = 4, a step of -pi/2
  // rounds to -1 and becomes 3; a full turn gives 4 and becomes 0.
  return ((symbol % pskOrder) + pskOrder) % pskOrder;
}

std::string ErrorRowText(const DrawnRun& run, int vx) {
  const int frame = FrameAt(vx);
  if (frame < 2) {
    return "error row";
  }
  const int h = CarrierAt(vx, frame);
  const FrameRecord& record = run.recorder.Frames().at(static_cast<std::size_t>(frame - 1));
  const int M = run.settings.PskOrder;
  return Format("error row: harmonic %d (carrier %d), frame %d, symbol sent %ld of %d: %s",
                HarmonicOf(static_cast<std::int16_t>(h)), h, frame,
                SymbolOf(record.SymbolStep.at(static_cast<std::size_t>(h - 1)), M), M,
                Carrier(run, frame, h).detection.ErrorFlag ? "decided in error" : "no error");
}

}  // namespace

std::string DescribePixel(const DrawnRun& run, int x, int y) {
  const int vx = x - PlotViewport.x1;
  const int vy = y - PlotViewport.y1;
  if (x < PlotViewport.x1 || x > PlotViewport.x2 || y < PlotViewport.y1 || y > PlotViewport.y2) {
    return "outside the plot";
  }
  // Bands are tested from the top down, so each test needs only the band's lower edge.
  if (vy < SpectrumBandTop) {
    return SignalText(run, vx);
  }
  if (vy < CosineBandTop) {
    return SpectrumText(run, vx);
  }
  // The plane shares the first frame's columns, so it must be tested before the rows below, which
  // look at height alone.
  if (vx < FrameBandWidth && vy >= PlaneBandTop && vy < PlaneBandBottom) {
    // Screen y grows downwards and plane y upwards, hence the reversed subtraction: five rows
    // above the centre is py = 5.
    return PlaneText(run, vx - PlaneCenter.x, PlaneCenter.y - vy);
  }
  if (vy < SineBandTop) {
    return PhaseDifferenceText(run, vx, true);
  }
  if (vy < ErrorBandTop) {
    return PhaseDifferenceText(run, vx, false);
  }
  return ErrorRowText(run, vx);
}

}  // namespace veldran
