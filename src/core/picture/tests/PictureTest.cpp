// The whole picture of a run, pixel by pixel: the real run sequence draws on
// a framebuffer and the tests read back what the screen shows.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Random.h"
#include "picture/DrawnRun.h"
#include "picture/PictureDrawing.h"
#include "picture/ScreenFrame.h"
#include "picture/SignalTrace.h"
#include "raster/Font8x8.h"
#include "raster/Framebuffer.h"
#include "raster/Graphics.h"
#include "raster/Palette.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"

namespace veldran {
namespace {

constexpr std::uint64_t Seed = 20240611;
constexpr int ViewportLeft = 30;
constexpr int ViewportTop = 30;

// All carriers, phases 0 and unchanged, no noise, a full window from
// sample 10.
Settings Plain() {
  return {.PhaseMode = 0,
          .Modulate = 0,
          .PskOrder = 4,
          .RandomSymbols = 0,
          .SoloHarmonic = 0,
          .NoiseLevel = 0,
          .WindowStart = 10};
}

Settings WindowFrom(std::int16_t start) {
  Settings settings = Plain();
  settings.WindowStart = start;
  return settings;
}

Settings OnlyHarmonic(std::int16_t k) {
  Settings settings = Plain();
  settings.SoloHarmonic = k;
  return settings;
}

// Every carrier turns by pi / 2 at the start of every frame.
Settings QuarterTurns() {
  Settings settings = Plain();
  settings.Modulate = 1;
  settings.RandomSymbols = 0;
  return settings;
}

Settings Noisy(std::int16_t level, std::int16_t soloHarmonic) {
  Settings settings = Plain();
  settings.NoiseLevel = level;
  settings.SoloHarmonic = soloHarmonic;
  return settings;
}

// Eight phase states drawn at random from random initial phases.
Settings RandomOctal() {
  Settings settings = Plain();
  settings.PhaseMode = 3;
  settings.Modulate = 1;
  settings.PskOrder = 8;
  settings.RandomSymbols = 1;
  return settings;
}

// Eight phase states over the shortest window, which no longer separates
// the carriers.
Settings ShortOctalWindow() {
  Settings settings = WindowFrom(35);
  settings.PskOrder = 8;
  return settings;
}

// Watches the run: keeps frame 1's samples and can stop the run after a
// frame, before anything later (the labels included) is drawn.
class Watch : public RunObserver {
 public:
  explicit Watch(std::int16_t lastFrame = FrameCount + 1) : lastFrame_(lastFrame) {}

  void FrameSynthesized(std::int16_t f, const RunState& run) override {
    if (f == 1) firstFrameSamples = run.Samples;
  }
  bool FrameFinished(std::int16_t f) override { return f < lastFrame_; }

  std::optional<SampleTable> firstFrameSamples;

 private:
  std::int16_t lastFrame_;
};

Framebuffer DrawPicture(const Settings& settings, Watch& watch) {
  return DrawSeededRun(settings, Seed, watch).screen;
}

Framebuffer DrawPicture(const Settings& settings) {
  Watch watch;
  return DrawPicture(settings, watch);
}

// The colour index a pixel shows: index 0 shows the background colour.
int ShownIndex(const Framebuffer& screen, int x, int y) {
  const int index = screen.At(x, y);
  return index == 0 ? screen.BackgroundColor() : index;
}

int ShownInViewport(const Framebuffer& screen, int x, int y) {
  return ShownIndex(screen, x + ViewportLeft, y + ViewportTop);
}

// Writes the picture as it is shown to a PPM file in the test's temporary
// directory, so that a failing picture can be looked at; returns the path.
std::string SavePicture(const Framebuffer& screen, std::string name) {
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  }
  const std::string path = ::testing::TempDir() + name + ".ppm";
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << Framebuffer::Width << " " << Framebuffer::Height << "\n255\n";
  for (int y = 0; y < Framebuffer::Height; ++y) {
    for (int x = 0; x < Framebuffer::Width; ++x) {
      const Rgb rgb = screen.Shown(x, y);
      out.put(static_cast<char>(rgb.r)).put(static_cast<char>(rgb.g)).put(static_cast<char>(rgb.b));
    }
  }
  return path;
}

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

int FailuresSoFar() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Saves the picture when a check has failed since failuresBefore.
void SaveIfFailed(const Framebuffer& screen, int failuresBefore, const std::string& what = "") {
  if (FailuresSoFar() > failuresBefore) {
    ADD_FAILURE() << "picture saved as "
                  << SavePicture(screen,
                                 what.empty() ? CurrentTestName() : CurrentTestName() + "." + what);
  }
}

// ---------------------------------------------------------------------------
// One table of points of the finished picture.

enum class Frame { Screen, Viewport };  // what the point's coordinates are relative to

struct PointCase {
  const char* name;
  Settings settings;
  Frame frame;
  int x, y;
  int shown;  // colour index the point shows; Blue where nothing was drawn
};

// Test names carry the case; the parameter prints as its point.
void PrintTo(const PointCase& c, std::ostream* os) {
  *os << (c.frame == Frame::Viewport ? "viewport" : "screen") << " (" << c.x << "," << c.y << ")";
}

PointCase OnScreen(const char* name, Settings settings, int x, int y, int shown) {
  return {name, settings, Frame::Screen, x, y, shown};
}
PointCase InView(const char* name, Settings settings, int x, int y, int shown) {
  return {name, settings, Frame::Viewport, x, y, shown};
}

std::vector<PointCase> PictureCases() {
  const Settings plain = Plain();
  return {
      // The margin shows blue, although only the viewport is erased.
      OnScreen("MarginTopLeft", plain, 0, 0, Blue),
      OnScreen("MarginInnerCorner", plain, 29, 29, Blue),
      OnScreen("MarginLeft", plain, 29, 240, Blue),
      OnScreen("MarginRight", plain, 611, 240, Blue),
      OnScreen("MarginTop", plain, 320, 29, Blue),
      OnScreen("MarginBottom", plain, 320, 451, Blue),
      OnScreen("MarginBottomRight", plain, 639, 479, Blue),
      InView("ErasedViewportShowsBlue", plain, 300, 160, Blue),
      // The white border along the viewport's edges, green where the cosine
      // and sine rows run into it.
      InView("BorderTopLeft", plain, 0, 0, White),
      InView("BorderTopRight", plain, 580, 0, White),
      InView("BorderBottomLeft", plain, 0, 420, White),
      InView("BorderBottomRight", plain, 580, 420, White),
      InView("BorderTop", plain, 290, 0, White),
      InView("BorderBottom", plain, 290, 420, White),
      InView("BorderLeft", plain, 0, 150, White),
      InView("BorderRight", plain, 580, 150, White),
      InView("BorderAboveCosRow", plain, 580, 249, White),
      InView("BorderOnCosRow", plain, 580, 250, Green),
      InView("BorderBelowCosRow", plain, 580, 251, White),
      InView("BorderAboveSinRow", plain, 580, 309, White),
      InView("BorderOnSinRow", plain, 580, 310, Green),
      InView("BorderBelowSinRow", plain, 580, 311, White),
      // The axis rows: 210 and 390 from 50 to 550, 250 and 310 from 150 on.
      InView("SpectrumRowBefore", plain, 49, 210, Blue),
      InView("SpectrumRowStart", plain, 50, 210, Green),
      InView("SpectrumRowMiddle", plain, 300, 210, Green),
      InView("SpectrumRowEnd", plain, 550, 210, Green),
      InView("SpectrumRowAfter", plain, 551, 210, Blue),
      InView("ErrorRowBefore", plain, 49, 390, Blue),
      InView("ErrorRowStart", plain, 50, 390, Green),
      InView("ErrorRowEnd", plain, 550, 390, Green),
      InView("ErrorRowAfter", plain, 551, 390, Blue),
      InView("CosRowBefore", plain, 149, 250, Blue),
      InView("CosRowStart", plain, 150, 250, Green),
      InView("CosRowLastBeforeBorder", plain, 579, 250, Green),
      InView("SinRowBefore", plain, 149, 310, Blue),
      InView("SinRowStart", plain, 150, 310, Green),
      InView("SinRowLastBeforeBorder", plain, 579, 310, Green),
      // The phase-plane target: its lines' end points, the pixels just past
      // them, and the circle's extremes.
      InView("TargetCentre", plain, 100, 320, Green),
      InView("TargetVerticalBottom", plain, 100, 340, Green),
      InView("TargetVerticalTop", plain, 100, 300, Green),
      InView("TargetHorizontalLeft", plain, 80, 320, Green),
      InView("TargetHorizontalRight", plain, 120, 320, Green),
      InView("TargetRisingBottom", plain, 86, 336, Green),
      InView("TargetRisingTop", plain, 114, 306, Green),
      InView("TargetFallingBottom", plain, 114, 336, Green),
      InView("TargetFallingTop", plain, 86, 306, Green),
      InView("TargetPastVerticalBottom", plain, 100, 341, Blue),
      InView("TargetPastVerticalTop", plain, 100, 299, Blue),
      InView("TargetPastHorizontalLeft", plain, 79, 320, Blue),
      InView("TargetPastHorizontalRight", plain, 121, 320, Blue),
      InView("TargetPastRisingBottom", plain, 85, 337, Blue),
      InView("TargetPastRisingTop", plain, 115, 305, Blue),
      InView("TargetPastFallingBottom", plain, 115, 337, Blue),
      InView("TargetPastFallingTop", plain, 85, 305, Blue),
      InView("CircleRight", plain, 122, 320, Green),
      InView("CircleLeft", plain, 78, 320, Green),
      InView("CircleTop", plain, 100, 298, Green),
      InView("CircleBottom", plain, 100, 342, Green),
      // The signal trace: sample 1 is 1/7 with all carriers, 1/84 alone.
      InView("FirstSampleAllCarriers", plain, 12, 43, White),
      InView("FirstSampleBaselineDot", plain, 12, 100, Green),
      InView("FirstSampleOneCarrier", OnlyHarmonic(7), 12, 88, White),
      InView("FirstSampleOneCarrierBaselineDot", OnlyHarmonic(7), 12, 100, Green),
      InView("BaselineEvenX", plain, 14, 100, Green),
      InView("BaselineOddX", plain, 13, 100, Blue),
      InView("BaselineBetweenFrames", plain, 151, 100, Blue),
      InView("BaselineBeforeFirstSample", plain, 10, 100, Blue),
      InView("BaselineAfterLastSample", plain, 571, 100, Blue),
      InView("SampleRoundingToZeroCoversBaseline", plain, 26, 100, White),
      InView("SecondFrameStartsTwoPixelsOn", plain, 152, 100, White),
      // Window markers at samples 10 and 51 in frames 1, 2 and 4.
      InView("StartMarkerTop", plain, 30, 90, Green),
      InView("StartMarkerBottom", plain, 30, 110, Green),
      InView("StartMarkerOnBaseline", plain, 30, 100, Green),
      InView("StartMarkerUnderSampleDot", plain, 30, 93, White),
      InView("StartMarkerAbove", plain, 30, 89, Blue),
      InView("StartMarkerBelow", plain, 30, 111, Blue),
      InView("StartMarkerOnePixelWide", plain, 31, 95, Blue),
      InView("EndMarkerTop", plain, 112, 90, Green),
      InView("EndMarkerBottom", plain, 112, 110, Green),
      InView("EndMarkerAbove", plain, 112, 89, Blue),
      InView("EndMarkerBelow", plain, 112, 111, Blue),
      InView("SecondFrameStartMarker", plain, 170, 90, Green),
      InView("SecondFrameEndMarker", plain, 252, 90, Green),
      InView("FourthFrameStartMarker", plain, 450, 90, Green),
      InView("FourthFrameEndMarker", plain, 532, 110, Green),
      // The last full window ends on sample 70, where the tick stands too.
      InView("Start29EndMarkerTop", WindowFrom(29), 150, 90, Green),
      InView("Start29EndMarkerBottom", WindowFrom(29), 150, 110, Green),
      // Starts of 30 to 35: sample start + 41 does not exist, no end marker.
      InView("Start30StartMarker", WindowFrom(30), 70, 90, Green),
      InView("Start30StartMarkerBottom", WindowFrom(30), 70, 110, Green),
      InView("Start30NoEndMarkerTop", WindowFrom(30), 152, 90, Blue),
      InView("Start30NoEndMarkerBottom", WindowFrom(30), 152, 110, Blue),
      InView("Start30SecondFrameStartMarker", WindowFrom(30), 210, 90, Green),
      InView("Start30SecondFrameNoEndMarker", WindowFrom(30), 292, 90, Blue),
      InView("Start35StartMarker", WindowFrom(35), 80, 90, Green),
      InView("Start35NoEndMarkerTop", WindowFrom(35), 162, 90, Blue),
      InView("Start35NoEndMarkerBottom", WindowFrom(35), 162, 110, Blue),
      // Start 0: no sample 0, only the marker at sample 41.
      InView("Start0MarkerAtSample41Top", WindowFrom(0), 92, 90, Green),
      InView("Start0MarkerAtSample41Bottom", WindowFrom(0), 92, 110, Green),
      InView("Start0NoMarkerAtSample0Top", WindowFrom(0), 10, 90, Blue),
      InView("Start0NoMarkerAtSample0Bottom", WindowFrom(0), 10, 110, Blue),
      InView("Start0NoMarkerAtSecondFrameSample0", WindowFrom(0), 150, 90, Blue),
      InView("Start0SecondFrameMarkerAtSample41", WindowFrom(0), 232, 90, Green),
      // Frame ticks: y 98 to 102 at the last sample, over its dot (y 99).
      InView("TickTop", plain, 150, 98, Green),
      InView("TickBottom", plain, 150, 102, Green),
      InView("TickCoversLastSampleDot", plain, 150, 99, Green),
      InView("TickAbove", plain, 150, 97, Blue),
      InView("TickBelow", plain, 150, 103, Blue),
      InView("SecondFrameTick", plain, 290, 98, Green),
      InView("ThirdFrameTick", plain, 430, 102, Green),
      InView("FourthFrameTick", plain, 570, 98, Green),
      // Spectrum: amplitude 25 for every carrier, 0 for one not synthesised.
      InView("SpectrumFirstCarrier", plain, 64, 185, White),
      InView("SpectrumLastCarrier", plain, 108, 185, White),
      InView("SpectrumSecondFrame", plain, 204, 185, White),
      InView("SpectrumFourthFrameLastCarrier", plain, 528, 185, White),
      InView("SpectrumRowUnderDot", plain, 64, 210, Green),
      InView("SpectrumBetweenCarriers", plain, 66, 185, Blue),
      InView("SoloCarrierSpectrum", OnlyHarmonic(21), 92, 185, White),
      InView("SoloCarrierSecondFrameSpectrum", OnlyHarmonic(21), 232, 185, White),
      InView("SoloCarrierRowUnderDot", OnlyHarmonic(21), 232, 210, Green),
      InView("AbsentCarrierOnSpectrumRow", OnlyHarmonic(21), 64, 210, White),
      InView("AbsentCarrierNoAmplitude", OnlyHarmonic(21), 64, 185, Blue),
      InView("AbsentLastCarrierOnSpectrumRow", OnlyHarmonic(21), 108, 210, White),
      InView("AbsentCarrierOnCosRow", OnlyHarmonic(21), 204, 250, White),
      InView("AbsentCarrierOnSinRow", OnlyHarmonic(21), 204, 310, White),
      InView("AbsentCarrierAtPlaneCentre", OnlyHarmonic(21), 100, 320, White),
      // An unchanged phase: cosine 12 up, sine on its row, plane point right.
      InView("UnchangedCosine", plain, 204, 238, White),
      InView("UnchangedCosRowStaysGreen", plain, 204, 250, Green),
      InView("UnchangedSine", plain, 204, 310, White),
      InView("UnchangedPlanePoint", plain, 124, 320, White),
      InView("UnchangedFourthFrameCosine", plain, 528, 238, White),
      InView("UnchangedFourthFrameSine", plain, 528, 310, White),
      InView("UnchangedNoErrorMark", plain, 204, 375, Blue),
      InView("UnchangedNoErrorMarkLastColumn", plain, 528, 375, Blue),
      // A quarter turn: cosine on its row, sine 12 down, plane point below.
      InView("QuarterTurnCosine", QuarterTurns(), 204, 250, White),
      InView("QuarterTurnNoCosineAbove", QuarterTurns(), 204, 238, Blue),
      InView("QuarterTurnSine", QuarterTurns(), 204, 322, White),
      InView("QuarterTurnSinRowStaysGreen", QuarterTurns(), 204, 310, Green),
      InView("QuarterTurnPlanePoint", QuarterTurns(), 100, 344, White),
      InView("QuarterTurnNoPointRight", QuarterTurns(), 124, 320, Blue),
      InView("QuarterTurnNoErrorMark", QuarterTurns(), 204, 375, Blue),
      // A short window mixes the carriers: marks from frame 3 on.
      InView("ShortWindowErrorMark", ShortOctalWindow(), 344, 375, White),
  };
}

class PicturePoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(PicturePoint, ShowsItsColour) {
  const PointCase& c = GetParam();
  const Framebuffer screen = DrawPicture(c.settings);
  const bool inViewport = c.frame == Frame::Viewport;
  const int shown = inViewport ? ShownInViewport(screen, c.x, c.y) : ShownIndex(screen, c.x, c.y);
  EXPECT_EQ(shown, c.shown) << (inViewport ? "viewport" : "screen") << " point (" << c.x << ","
                            << c.y << ")";
  SaveIfFailed(screen, 0);
}

INSTANTIATE_TEST_SUITE_P(Picture, PicturePoint, ::testing::ValuesIn(PictureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(Picture, BackgroundIsBlueAndTheRunLeavesThePlotViewportAndGreenPen) {
  Framebuffer screen;
  Graphics g(screen);
  RunObserver observer;
  ASSERT_TRUE(DrawRun(Plain(), Seed, g, observer));
  EXPECT_EQ(screen.BackgroundColor(), Blue);
  EXPECT_EQ(g.PenColor(), Green);
  const ScreenRect viewport = g.Viewport();
  EXPECT_EQ(viewport.x1, 30);
  EXPECT_EQ(viewport.y1, 30);
  EXPECT_EQ(viewport.x2, 610);
  EXPECT_EQ(viewport.y2, 450);
  // Nothing is drawn in the margin: it is all index 0.
  for (int y = 0; y < Framebuffer::Height; ++y) {
    for (int x = 0; x < Framebuffer::Width; ++x) {
      if (x < 30 || x > 610 || y < 30 || y > 450) {
        ASSERT_EQ(screen.At(x, y), 0) << "screen " << x << "," << y;
      }
    }
  }
  SaveIfFailed(screen, 0);
}

// Frame 1 plots only the 12 spectrum dots: everything the run has drawn after
// frame 1, beyond the screen frame and the signal trace, is those 12 pixels.
TEST(Picture, FirstFrameDrawsExactlyTheTwelveSpectrumDots) {
  struct Case {
    const char* name;
    Settings settings;
  };
  const Case cases[] = {
      {"all carriers", Plain()},
      {"one carrier", OnlyHarmonic(21)},
      {"noise", Noisy(99, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int failures = FailuresSoFar();
    Watch stopAfterFrameOne(1);
    const Framebuffer picture = DrawPicture(c.settings, stopAfterFrameOne);
    ASSERT_TRUE(stopAfterFrameOne.firstFrameSamples.has_value());

    Framebuffer reference;
    Graphics g(reference);
    DrawScreenFrame(g);
    PlotSignalTrace(1, *stopAfterFrameOne.firstFrameSamples, c.settings, g);

    std::set<int> columns;
    for (int y = 0; y < Framebuffer::Height; ++y) {
      for (int x = 0; x < Framebuffer::Width; ++x) {
        if (picture.At(x, y) == reference.At(x, y)) continue;
        const int vx = x - ViewportLeft;
        EXPECT_EQ(picture.At(x, y), White) << "viewport " << vx << "," << y - ViewportTop;
        EXPECT_TRUE(columns.insert(vx).second) << "second pixel in column " << vx;
      }
    }
    std::set<int> expected;
    for (int h = 1; h <= CarrierCount; ++h) expected.insert(60 + 4 * h);
    EXPECT_EQ(columns, expected);
    SaveIfFailed(picture, failures, c.name);
  }
}

// The error row: without noise and over a full window no carrier is decided
// in error, whatever the symbols; a short window does give marks, and only in
// the carrier columns of frames 2 to 4.
TEST(Picture, ErrorMarksOnlyWhereTheWindowOrNoiseDisturbs) {
  struct Case {
    const char* name;
    Settings settings;
    bool marks;
  };
  Settings lastFullWindow = RandomOctal();
  lastFullWindow.WindowStart = 29;
  const Case cases[] = {
      {"unchanged phases", Plain(), false},
      {"quarter turns", QuarterTurns(), false},
      {"one carrier", OnlyHarmonic(21), false},
      {"random 8-PSK symbols", RandomOctal(), false},
      {"random symbols, last full window", lastFullWindow, false},
      {"short window", ShortOctalWindow(), true},
      {"noise", Noisy(99, 0), true},
  };
  std::set<int> carrierColumns;
  for (int f = 2; f <= FrameCount; ++f) {
    for (int h = 1; h <= CarrierCount; ++h) carrierColumns.insert(140 * (f - 1) + 4 * h + 60);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int failures = FailuresSoFar();
    const Framebuffer screen = DrawPicture(c.settings);
    int marks = 0;
    for (int x = 1; x < 580; ++x) {
      if (ShownInViewport(screen, x, 375) != White) continue;
      ++marks;
      EXPECT_TRUE(carrierColumns.count(x)) << "mark outside a carrier column at x " << x;
    }
    EXPECT_EQ(marks > 0, c.marks) << marks << " marks";
    SaveIfFailed(screen, failures, c.name);
  }
}

// ---------------------------------------------------------------------------
// The labels, drawn last in green.

struct Label {
  int x, y;
  std::string_view text;
};

constexpr Label Labels[] = {
    {1, 30, "Signal"},
    {1, 170, "Specrum"},
    {1, 223, "cosinus of phase diff."},
    {1, 274, "  sinus of phase diff."},
    {10, 310, "Phase"},
    {10, 320, "plane"},
    {130, 370, "ERRORS"},
    {1, 2, "for exit press ENTER"},
};

using Pixel = std::pair<int, int>;  // viewport x, y

std::set<Pixel> GlyphPixels(const Label& label) {
  std::set<Pixel> pixels;
  for (std::size_t i = 0; i < label.text.size(); ++i) {
    const Glyph& glyph = GlyphOf(label.text[i]);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        if (glyph[row] & (0x80 >> column)) {
          pixels.insert({label.x + 8 * static_cast<int>(i) + column, label.y + row});
        }
      }
    }
  }
  return pixels;
}

// The same run twice, stopped before the labels and complete: the labels
// turn exactly their glyph pixels green, covering the dots under them, and
// leave the rest of their cells as they were.
TEST(Picture, LabelsAreGreenAndCoverTheDataUnderThem) {
  struct Case {
    const char* name;
    Settings settings;
    bool dotsUnderPrompt;
  };
  // Noise lifts one carrier's dots by about 95 pixels, into the prompt's row.
  const Case cases[] = {
      {"plain", Plain(), false},
      {"noise lifts dots under the prompt", Noisy(61, 7), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int failures = FailuresSoFar();
    Watch stopBeforeLabels(FrameCount);
    const Framebuffer before = DrawPicture(c.settings, stopBeforeLabels);
    const Framebuffer after = DrawPicture(c.settings);

    std::set<Pixel> glyphs;
    for (const Label& label : Labels) {
      for (const Pixel& p : GlyphPixels(label)) {
        glyphs.insert(p);
        EXPECT_EQ(ShownInViewport(after, p.first, p.second), Green)
            << "\"" << label.text << "\" at " << p.first << "," << p.second;
      }
    }
    int dotsCovered = 0;
    for (const Pixel& p : GlyphPixels(Labels[7])) {
      if (ShownInViewport(before, p.first, p.second) == White) ++dotsCovered;
    }
    EXPECT_EQ(dotsCovered > 0, c.dotsUnderPrompt) << dotsCovered << " dots under the prompt";

    for (int y = 0; y < Framebuffer::Height; ++y) {
      for (int x = 0; x < Framebuffer::Width; ++x) {
        const Pixel p{x - ViewportLeft, y - ViewportTop};
        if (glyphs.count(p) == 0) {
          ASSERT_EQ(after.At(x, y), before.At(x, y)) << "viewport " << p.first << "," << p.second;
        }
      }
    }
    SaveIfFailed(after, failures, c.name);
  }
}

}  // namespace
}  // namespace veldran
