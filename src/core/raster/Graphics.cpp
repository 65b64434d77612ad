/*
 * Turns drawing requests in viewport coordinates into colour indices in the framebuffer. Lines,
 * circles, text and single pixels all end in Put, which shifts by the viewport corner and drops
 * what lies outside clip_. EraseViewport fills rows directly instead, so it cuts its area to the
 * screen itself. Selecting or erasing a viewport sends the pen home, so MovePen has to come
 * afterwards.
 */
#include "raster/Graphics.h"

#include <algorithm>
#include <cstdlib>

#include "raster/Font8x8.h"

namespace veldran {

namespace {

constexpr ScreenRect WholeScreen{0, 0, Framebuffer::Width - 1, Framebuffer::Height - 1};

// The part of r that lies on the screen; empty (x1 > x2 or y1 > y2) if none.
ScreenRect OnScreen(ScreenRect r) {
  return {std::max(r.x1, WholeScreen.x1), std::max(r.y1, WholeScreen.y1),
          std::min(r.x2, WholeScreen.x2), std::min(r.y2, WholeScreen.y2)};
}

// Colour indices are 4 bits wide; higher bits are dropped, as a 16-colour
// adapter would.
std::uint8_t ColourIndex(std::int16_t colour) {
  return static_cast<std::uint8_t>(colour & 0x0F);
}

}  // namespace

Graphics::Graphics(Framebuffer& screen)
    : screen_(screen), viewport_(WholeScreen), clip_(WholeScreen) {}

void Graphics::SetBackgroundColor(std::int16_t colour) {
  screen_.SetBackgroundColor(ColourIndex(colour));
}

void Graphics::SelectViewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                              bool clip) {
  viewport_ = {x1, y1, x2, y2};
  // viewport_ keeps any off-screen part because it is the origin; only clip_ is cut to the screen,
  // which keeps Put's writes inside the framebuffer.
  clip_ = OnScreen(clip ? viewport_ : WholeScreen);
  penX_ = 0;
  penY_ = 0;
}

void Graphics::EraseViewport() {
  const ScreenRect area = OnScreen(viewport_);
  // The column test matters when the viewport lies beside the screen: columns 700 to 800 become
  // 700 to 639, a reversed span for FillRow.
  for (int y = area.y1; y <= area.y2 && area.x1 <= area.x2; ++y) {
    screen_.FillRow(y, area.x1, area.x2, 0);
  }
  penX_ = 0;
  penY_ = 0;
}

void Graphics::DrawRectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Line(x1, y1, x2, y1, penColor_);
  Line(x2, y1, x2, y2, penColor_);
  Line(x2, y2, x1, y2, penColor_);
  Line(x1, y2, x1, y1, penColor_);
}

void Graphics::DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Line(x1, y1, x2, y2, penColor_);
}

void Graphics::DrawCircle(std::int16_t x, std::int16_t y, std::int16_t radius) {
  // Midpoint algorithm over one octant, mirrored into the other seven.
  int dx = 0;
  int dy = std::abs(static_cast<int>(radius));
  int decision = 1 - dy;
  while (dx <= dy) {
    for (const auto& [px, py] : {std::pair{dx, dy}, std::pair{dy, dx}}) {
      Put(x + px, y + py, penColor_);
      Put(x - px, y + py, penColor_);
      Put(x + px, y - py, penColor_);
      Put(x - px, y - py, penColor_);
    }
    // Negative means the midpoint between the two candidate pixels is inside the circle, so dy
    // stays. Radius 2 starts at (0, 2) with -1, goes to (1, 2) with 2, then to (2, 1) with 5,
    // where dx > dy ends the loop.
    if (decision < 0) {
      decision += 2 * dx + 3;
    } else {
      decision += 2 * (dx - dy) + 5;
      --dy;
    }
    ++dx;
  }
}

void Graphics::PlotPixel(std::int16_t x, std::int16_t y, std::int16_t colour) {
  Put(x, y, ColourIndex(colour));
}

void Graphics::SetPenColor(std::int16_t colour) {
  penColor_ = ColourIndex(colour);
}

void Graphics::MovePen(std::int16_t x, std::int16_t y) {
  penX_ = x;
  penY_ = y;
}

void Graphics::DrawText(std::string_view text) {
  for (const char c : text) {
    const Glyph& glyph = GlyphOf(c);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        if (glyph[row] & (0x80 >> column)) {
          Put(penX_ + column, penY_ + row, penColor_);
        }
      }
    }
    penX_ += 8;
  }
}

void Graphics::Put(int x, int y, std::uint8_t colour) {
  const int sx = viewport_.x1 + x;
  const int sy = viewport_.y1 + y;
  if (sx >= clip_.x1 && sx <= clip_.x2 && sy >= clip_.y1 && sy <= clip_.y2) {
    screen_.Set(sx, sy, colour);
  }
}

void Graphics::Line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  // Bresenham's algorithm: one pixel per step along the longer axis, both
  // end points drawn.
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  int x = x1;
  int y = y1;
  while (true) {
    Put(x, y, colour);
    if (x == x2 && y == y2) {
      break;
    }
    // Both tests use the value from before the step, so one step can move both axes. From (0, 0)
    // to (3, 1) error starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x += sx;
    }
    if (doubled <= dx) {
      error += dx;
      y += sy;
    }
  }
}

}  // namespace veldran
