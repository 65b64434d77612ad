/*
 * Checks Graphics by drawing on in-memory framebuffers and reading the stored colour indices back,
 * so nothing needs a display. Shapes are drawn in a known pen colour, gathered into a set of
 * screen positions, and compared with exact pixels, with geometric rules, or with the same drawing
 * made without clipping. Where pixels must stay as they were, the screen is first filled with an
 * index the drawing does not use. That fill comes before the Graphics is made, so these tests also
 * rely on opening a surface leaving the stored pixels alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "raster/Font8x8.h"
#include "raster/Framebuffer.h"
#include "raster/Graphics.h"
#include "raster/Palette.h"

namespace veldran {
namespace {

using Pixel = std::pair<int, int>;  // screen x, y
using PixelSet = std::set<Pixel>;

// A colour no drawing in these tests uses: whatever still shows it was not
// touched.
constexpr std::uint8_t Untouched = 9;

// Writes rows straight into the framebuffer, past Graphics, so viewport, clipping and pen have no
// part in it.
void Fill(Framebuffer& screen, std::uint8_t colour) {
  for (int y = 0; y < Framebuffer::Height; ++y) {
    screen.FillRow(y, 0, Framebuffer::Width - 1, colour);
  }
}

// Every screen pixel that holds the colour index.
PixelSet PixelsOf(const Framebuffer& screen, std::uint8_t colour) {
  PixelSet pixels;
  for (int y = 0; y < Framebuffer::Height; ++y) {
    for (int x = 0; x < Framebuffer::Width; ++x) {
      // Compares the stored index, not the colour shown, so a changed background colour makes no
      // difference here. The set orders pixels by x and then y, which is also the order Describe
      // prints them in.
      if (screen.At(x, y) == colour) pixels.insert({x, y});
    }
  }
  return pixels;
}

std::string Describe(const PixelSet& pixels) {
  std::string text;
  for (const auto& [x, y] : pixels) {
    text += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  }
  return text;
}

// A freshly opened surface over its own screen.
class GraphicsTest : public ::testing::Test {
 protected:
  // The surface keeps a reference to the screen, so the screen must be declared first: members are
  // built in this order and destroyed in reverse. Each TEST_F gets a new pair.
  Framebuffer screen;
  Graphics g{screen};
};

TEST_F(GraphicsTest, OpensBlankWithWhitePenOverTheWholeScreen) {
  EXPECT_EQ(PixelsOf(screen, 0).size(), std::size_t{Framebuffer::Width * Framebuffer::Height});
  EXPECT_EQ(screen.BackgroundColor(), 0);
  EXPECT_EQ(g.PenColor(), White);
  // A line whose ends coincide still sets its one pixel, here with the pen nobody has set. The
  // plot in the opposite corner shows that the initial viewport includes its last column and row.
  g.DrawLine(0, 0, 0, 0);
  g.PlotPixel(639, 479, Green);
  EXPECT_EQ(screen.At(0, 0), White);
  EXPECT_EQ(screen.At(639, 479), Green);
}

TEST_F(GraphicsTest, StraightAndDiagonalLinesHitExactlyTheirPixels) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    PixelSet expected;
  };
  const Case cases[] = {
      {"horizontal", 3, 5, 8, 5, {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}}},
      {"horizontal, right to left", 8, 5, 3, 5, {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}}},
      {"vertical", 4, 2, 4, 6, {{4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}}},
      {"vertical, upward", 4, 6, 4, 2, {{4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}}},
      {"falling diagonal", 2, 2, 6, 6, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {"falling diagonal, backward", 6, 6, 2, 2, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {"rising diagonal", 2, 6, 6, 2, {{2, 6}, {3, 5}, {4, 4}, {5, 3}, {6, 2}}},
      {"rising diagonal, backward", 6, 2, 2, 6, {{2, 6}, {3, 5}, {4, 4}, {5, 3}, {6, 2}}},
      {"single point", 5, 5, 5, 5, {{5, 5}}},
  };
  // Every case gets its own screen, because pixels left by an earlier line would end up in the set
  // compared below. The comparison is exact, so a missing pixel fails as surely as an extra one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer fresh;
    Graphics lines(fresh);
    lines.DrawLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(PixelsOf(fresh, White), c.expected) << Describe(PixelsOf(fresh, White));
  }
}

// A slanted line takes one pixel per step along its longer axis, from one end
// point to the other, each within half a pixel of the true line.
TEST_F(GraphicsTest, SlantedLinesStepAlongTheLongerAxisNearTheTrueLine) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {
      {86, 336, 114, 306}, {114, 336, 86, 306}, {0, 0, 10, 3}, {10, 3, 0, 0}, {5, 0, 8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    Framebuffer fresh;
    Graphics lines(fresh);
    lines.DrawLine(c.x1, c.y1, c.x2, c.y2);
    const PixelSet drawn = PixelsOf(fresh, White);
    const int dx = c.x2 - c.x1;
    const int dy = c.y2 - c.y1;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // For (0,0)-(10,3) the longer axis has 10 steps, so 11 pixels, both ends counted. For
    // (86,336)-(114,306) it is the vertical one: 30 steps and 31 pixels.
    EXPECT_EQ(drawn.size(), std::size_t(steps + 1)) << Describe(drawn);
    EXPECT_TRUE(drawn.count({c.x1, c.y1}));
    EXPECT_TRUE(drawn.count({c.x2, c.y2}));
    // Dividing by the longer axis is what keeps the divisor from being zero, as no case here is a
    // single point. Half a pixel is allowed inclusively: on (0,0)-(10,3) the true line is at y =
    // 1.5 in column 5, so row 1 and row 2 both pass, whichever way the line is drawn.
    for (const auto& [x, y] : drawn) {
      // Distance from the true line along the shorter axis.
      const double off = std::abs(dx) >= std::abs(dy)
                             ? y - (c.y1 + static_cast<double>(dy) * (x - c.x1) / dx)
                             : x - (c.x1 + static_cast<double>(dx) * (y - c.y1) / dy);
      EXPECT_LE(std::abs(off), 0.5) << "pixel (" << x << "," << y << ")";
    }
  }
}

TEST_F(GraphicsTest, RectangleIsItsOutlineWithAllFourCorners) {
  PixelSet outline;
  for (int x = 10; x <= 15; ++x) outline.insert({{x, 20}, {x, 24}});
  for (int y = 20; y <= 24; ++y) outline.insert({{10, y}, {15, y}});
  // The second set of corners is the first with its ends swapped: the outline must not depend on
  // which corner is given first.
  for (const auto& [x1, y1, x2, y2] : {std::array{10, 20, 15, 24}, std::array{15, 24, 10, 20}}) {
    Framebuffer fresh;
    Graphics rectangles(fresh);
    rectangles.DrawRectangle(x1, y1, x2, y2);
    EXPECT_EQ(PixelsOf(fresh, White), outline) << "corners " << x1 << "," << y1;
  }
}

// A circle: 8-fold symmetric, reaching exactly r from the centre along both
// axes and no further, each pixel within half a pixel of the radius, and
// without a gap: one pixel per column over the octant from the top.
TEST_F(GraphicsTest, CircleIsSymmetricAtItsRadiusAndWithoutGaps) {
  // With radii up to 60 the circle stays within columns 140 ... 260 and rows 90 ... 210, so the
  // screen's edges cut nothing off.
  constexpr int cx = 200;
  constexpr int cy = 150;
  for (const int r : {0, 1, 2, 5, 22, 60}) {
    SCOPED_TRACE(testing::Message() << "radius " << r);
    Framebuffer fresh;
    Graphics circles(fresh);
    circles.DrawCircle(cx, cy, r);
    PixelSet offsets;
    for (const auto& [x, y] : PixelsOf(fresh, White)) offsets.insert({x - cx, y - cy});

    for (const Pixel& extreme : {Pixel{r, 0}, Pixel{-r, 0}, Pixel{0, r}, Pixel{0, -r}}) {
      EXPECT_TRUE(offsets.count(extreme)) << extreme.first << "," << extreme.second;
    }
    std::set<int> octantColumns;
    for (const auto& [dx, dy] : offsets) {
      EXPECT_LE(std::max(std::abs(dx), std::abs(dy)), r);
      // For radius 5, the offset (2,5) lies about 5.39 from the centre and passes, while (4,4)
      // lies about 5.66 away and fails.
      EXPECT_LE(std::abs(std::hypot(dx, dy) - r), 0.5) << dx << "," << dy;
      // Left-right, up-down and the two diagonals. As each pixel of the set is tested, these four
      // reflections together give the full 8-fold symmetry.
      for (const Pixel& mirror : {Pixel{-dx, dy}, Pixel{dx, -dy}, Pixel{dy, dx}, Pixel{-dy, -dx}}) {
        EXPECT_TRUE(offsets.count(mirror)) << dx << "," << dy << " lacks its mirror";
      }
      // Screen y grows downward, so dy <= 0 is the upper half. This octant runs from the top of
      // the circle rightward to the diagonal, where the outline moves one column at a time; insert
      // reports false when a column comes up twice.
      if (dx >= 0 && dy <= 0 && dx <= -dy) {
        EXPECT_TRUE(octantColumns.insert(dx).second) << "two pixels in column " << dx;
      }
    }
    // Must be an ASSERT: reading the last element of an empty set below would be undefined.
    ASSERT_FALSE(octantColumns.empty());
    // The columns are distinct and not negative, so the largest plus one equals their number only
    // when none is skipped: 0, 1, 2, 3 gives 4 and 4, but 0, 1, 3 gives 4 and 3.
    EXPECT_EQ(*octantColumns.rbegin() + 1, static_cast<int>(octantColumns.size()))
        << "a gap in the top octant";
  }
}

// Everything drawn in a clipped viewport is what the same drawing gives
// unclipped, cut to the viewport; nothing outside it changes.
TEST(GraphicsClipping, DrawingOffEveryViewportEdgeKeepsOnlyTheInside) {
  constexpr ScreenRect view{100, 80, 300, 200};  // viewport x 0 ... 200, y 0 ... 120
  struct Case {
    const char* name;
    std::function<void(Graphics&)> draw;
  };
  // Coordinates are relative to the viewport, and each case must cross its edge, leaving pixels on
  // both sides. The text "AB" from x = 190 puts its second cell on columns 198 ... 205, across the
  // right edge at 200.
  const Case cases[] = {
      {"line through the top-left corner", [](Graphics& g) { g.DrawLine(-20, -20, 20, 20); }},
      {"line through the top-right corner", [](Graphics& g) { g.DrawLine(180, 20, 220, -20); }},
      {"line through the bottom-right corner", [](Graphics& g) { g.DrawLine(180, 100, 220, 140); }},
      {"line through the bottom-left corner", [](Graphics& g) { g.DrawLine(20, 100, -20, 140); }},
      {"line off left and right", [](Graphics& g) { g.DrawLine(-50, 60, 250, 60); }},
      {"line off top and bottom", [](Graphics& g) { g.DrawLine(70, -30, 70, 150); }},
      {"circle on the top-left corner", [](Graphics& g) { g.DrawCircle(0, 0, 25); }},
      {"circle on the top-right corner", [](Graphics& g) { g.DrawCircle(200, 0, 25); }},
      {"circle on the bottom-right corner", [](Graphics& g) { g.DrawCircle(200, 120, 25); }},
      {"circle on the bottom-left corner", [](Graphics& g) { g.DrawCircle(0, 120, 25); }},
      {"rectangle over the top-left", [](Graphics& g) { g.DrawRectangle(-10, -10, 190, 110); }},
      {"rectangle over the bottom-right", [](Graphics& g) { g.DrawRectangle(10, 10, 210, 130); }},
      {"text over the top-right corner",
       [](Graphics& g) {
         g.MovePen(190, -3);
         g.DrawText("AB");
       }},
      {"text over the bottom-left corner",
       [](Graphics& g) {
         g.MovePen(-5, 116);
         g.DrawText("gy");
       }},
      {"pixels just inside and outside each edge",
       [](Graphics& g) {
         for (const auto& [x, y] : {Pixel{0, 60}, Pixel{-1, 60}, Pixel{200, 60}, Pixel{201, 60},
                                    Pixel{70, 0}, Pixel{70, -1}, Pixel{70, 120}, Pixel{70, 121}}) {
           g.PlotPixel(x, y, White);
         }
       }},
  };
  auto inside = [&](int x, int y) {
    return x >= view.x1 && x <= view.x2 && y >= view.y1 && y <= view.y2;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unclipped screen serves as the reference, so a drawing must not reach the screen's own
    // edges, where it would be cut as well. The widest case covers screen columns 50 ... 350, the
    // tallest rows 50 ... 230.
    Framebuffer clipped;
    Framebuffer unclipped;
    Fill(clipped, Untouched);
    Fill(unclipped, Untouched);
    Graphics on(clipped);
    Graphics off(unclipped);
    on.SelectViewport(view.x1, view.y1, view.x2, view.y2, true);
    off.SelectViewport(view.x1, view.y1, view.x2, view.y2, false);
    c.draw(on);
    c.draw(off);

    int drawnInside = 0;
    int droppedOutside = 0;
    for (const auto& [x, y] : PixelsOf(unclipped, White)) {
      (inside(x, y) ? drawnInside : droppedOutside) += 1;
    }
    // Without pixels on both sides the comparison below could pass while testing no clipping at
    // all.
    ASSERT_GT(drawnInside, 0) << "the case draws nothing inside the viewport";
    ASSERT_GT(droppedOutside, 0) << "the case draws nothing outside the viewport";
    for (int y = 0; y < Framebuffer::Height; ++y) {
      for (int x = 0; x < Framebuffer::Width; ++x) {
        const std::uint8_t expected = inside(x, y) ? unclipped.At(x, y) : Untouched;
        ASSERT_EQ(clipped.At(x, y), expected) << "screen (" << x << "," << y << ")";
      }
    }
  }
}

TEST(GraphicsClipping, EdgePixelsOfTheViewportAreDrawn) {
  Framebuffer screen;
  Graphics g(screen);
  // Leaves the clip argument out, so this also covers its default. Expected positions are fixed
  // screen coordinates: viewport row 60 is screen row 140, viewport column 70 is screen column
  // 170. An offset wrong in the same way with and without clipping would show here.
  g.SelectViewport(100, 80, 300, 200);
  g.DrawLine(-50, 60, 250, 60);
  g.DrawLine(70, -30, 70, 150);
  for (int x = 100; x <= 300; ++x) EXPECT_EQ(screen.At(x, 140), White) << "x " << x;
  for (int y = 80; y <= 200; ++y) EXPECT_EQ(screen.At(170, y), White) << "y " << y;
  for (const auto& [x, y] : {Pixel{99, 140}, Pixel{301, 140}, Pixel{170, 79}, Pixel{170, 201}}) {
    EXPECT_EQ(screen.At(x, y), 0) << x << "," << y;
  }
}

// Without clipping the viewport only moves the origin: drawing reaches past
// its corners and stops at the screen's edges.
TEST(GraphicsClipping, WithClippingOffOnlyTheScreenEdgesCut) {
  Framebuffer screen;
  Fill(screen, Untouched);
  Graphics g(screen);
  g.SelectViewport(600, 440, 620, 460, false);
  g.DrawLine(-10, 5, 100, 5);       // screen x 590 ... 700 on row 445
  g.DrawCircle(39, 39, 10);         // centred on the screen's bottom-right corner
  g.PlotPixel(-700, -500, White);   // far off the screen's top-left
  g.DrawLine(-1000, 10, -601, 10);  // ends one pixel left of the screen
  PixelSet expected;
  for (int x = 590; x <= 639; ++x) expected.insert({x, 445});
  const PixelSet drawn = PixelsOf(screen, White);
  for (const Pixel& p : expected) EXPECT_TRUE(drawn.count(p)) << p.first << "," << p.second;
  EXPECT_TRUE(drawn.count({629, 479}));
  EXPECT_TRUE(drawn.count({639, 469}));
  // Catches pixels that wrap round instead of being dropped. The framebuffer stores rows end to
  // end, so column -1 of row 450 would land on (639,449), and column 640 of row 445 on (0,446);
  // neither is on the line's row or in the circle's box.
  for (const auto& [x, y] : drawn) {
    EXPECT_TRUE(y == 445 || (x >= 629 && y >= 469)) << "stray pixel " << x << "," << y;
  }
}

TEST(GraphicsErase, EraseViewportClearsOnlyTheViewport) {
  // The clip flag must not widen the erase: even with clipping off, only the viewport's own
  // rectangle is cleared, both corners included.
  for (const bool clip : {true, false}) {
    SCOPED_TRACE(clip ? "clipping on" : "clipping off");
    Framebuffer screen;
    Fill(screen, Untouched);
    Graphics g(screen);
    g.SelectViewport(30, 30, 610, 450, clip);
    g.EraseViewport();
    for (int y = 0; y < Framebuffer::Height; ++y) {
      for (int x = 0; x < Framebuffer::Width; ++x) {
        const bool inside = x >= 30 && x <= 610 && y >= 30 && y <= 450;
        ASSERT_EQ(screen.At(x, y), inside ? 0 : Untouched) << x << "," << y;
      }
    }
  }
}

// Text in the plot viewport: each cell's top-left corner at the pen, eight
// pixels per character, the glyph pixels in the pen colour and every other
// pixel of the cell as it was.
TEST(GraphicsText, GlyphsArePlacedFromThePenAndDrawnTransparently) {
  Framebuffer screen;
  Fill(screen, Untouched);
  Graphics g(screen);
  g.SelectViewport(30, 30, 610, 450);
  g.SetPenColor(Green);
  g.MovePen(20, 40);
  g.DrawText("Hi");
  g.DrawText("!");  // carries on where the pen stopped
  const std::string text = "Hi!";
  const int left = 30 + 20;
  const int top = 30 + 40;
  // Looks two pixels beyond the text on every side, so a glyph shifted or spilling out of its cell
  // is noticed.
  for (int y = top - 2; y < top + 10; ++y) {
    for (int x = left - 2; x < left + 8 * 3 + 2; ++x) {
      const int cell = (x - left) / 8;
      // Also guards the glyph lookup below: left of or above the text the row index or the shift
      // would be negative, and && keeps them from being evaluated.
      const bool inText = x >= left && y >= top && y < top + 8 && cell < 3;
      // Bit 7 is a cell's leftmost pixel. At x = 59, nine columns from the left, the cell is 1
      // (the "i") and the column 1, so the mask is 0x80 >> 1 = 0x40.
      const bool glyphPixel =
          inText && (GlyphOf(text[cell])[y - top] & (0x80 >> ((x - left) % 8))) != 0;
      EXPECT_EQ(screen.At(x, y), glyphPixel ? Green : Untouched) << "screen " << x << "," << y;
    }
  }
}

TEST(GraphicsColour, BackgroundColourChangesOnlyWhatIndexZeroShows) {
  Framebuffer screen;
  Graphics g(screen);
  g.PlotPixel(5, 5, Green);
  g.PlotPixel(6, 5, Blue);
  g.SetBackgroundColor(Blue);
  // All but the two plotted pixels still hold index 0: the background changes how that index is
  // shown, not what is stored.
  EXPECT_EQ(PixelsOf(screen, 0).size(), std::size_t{Framebuffer::Width * Framebuffer::Height - 2})
      << "no pixel index changes";
  EXPECT_EQ(screen.Shown(0, 0), StandardPalette[Blue]);
  EXPECT_EQ(screen.Shown(639, 479), StandardPalette[Blue]);
  EXPECT_EQ(screen.Shown(5, 5), StandardPalette[Green]);
  g.SetBackgroundColor(4);
  EXPECT_EQ(screen.Shown(0, 0), StandardPalette[4]);
  EXPECT_EQ(screen.Shown(6, 5), StandardPalette[Blue]) << "index 1 keeps its own colour";
  const auto shown = screen.ShownPalette();
  EXPECT_EQ(shown[0], StandardPalette[4]);
  for (int index = 1; index < 16; ++index) EXPECT_EQ(shown[index], StandardPalette[index]);
}

TEST(GraphicsColour, PlotPixelStoresItsIndexAndLeavesThePen) {
  Framebuffer screen;
  Graphics g(screen);
  g.SetPenColor(Green);
  for (std::int16_t colour = 0; colour < 16; ++colour) {
    g.PlotPixel(colour, 0, colour);
    EXPECT_EQ(screen.At(colour, 0), colour);
  }
  EXPECT_EQ(g.PenColor(), Green);
  // Line, circle and text each have to use the green pen although the last plot was white. Column
  // 23 of row 20 is the circle's rightmost pixel, 20 + 3.
  g.DrawLine(0, 1, 3, 1);
  g.DrawCircle(20, 20, 3);
  g.MovePen(0, 30);
  g.DrawText("E");
  EXPECT_EQ(screen.At(0, 1), Green);
  EXPECT_EQ(screen.At(23, 20), Green);
  EXPECT_EQ(PixelsOf(screen, White), (PixelSet{{15, 0}})) << "only the pixel plotted white";
}

}  // namespace
}  // namespace veldran
