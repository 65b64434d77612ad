#pragma once

#include <cstdint>
#include <string_view>

#include "raster/Framebuffer.h"

namespace veldran {

// A rectangle of the screen, both corners included.
struct ScreenRect {
  int x1, y1, x2, y2;
};

// The graphics library the picture is drawn with, over a framebuffer the
// caller owns. A new Graphics is a freshly opened screen: every pixel index
// 0, pen colour 15, pen at (0, 0), the viewport the whole screen with
// clipping on. All coordinates are relative to the viewport's top-left
// corner; what falls outside the viewport is not drawn.
class Graphics {
 public:
  explicit Graphics(Framebuffer& screen);

  // Palette entry 0 shows this colour on the whole screen from now on.
  void SetBackgroundColor(std::int16_t colour);
  // Later coordinates are relative to (x1, y1); clipping to the rectangle
  // (x1, y1)-(x2, y2), or only to the screen when clip is false.
  void SelectViewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                      bool clip = true);
  // Every viewport pixel takes index 0; the pen goes to the viewport's corner.
  void EraseViewport();
  void DrawRectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
  // A one pixel wide line with both end points, in the pen colour.
  void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
  // A circle of the given radius around (x, y), in the pen colour.
  void DrawCircle(std::int16_t x, std::int16_t y, std::int16_t radius);
  void PlotPixel(std::int16_t x, std::int16_t y, std::int16_t colour);
  void SetPenColor(std::int16_t colour);
  void MovePen(std::int16_t x, std::int16_t y);
  // The glyphs of text in the pen colour, each character cell 8 x 8 with its
  // top-left corner at the pen, which moves on by 8 per character. Only the
  // glyph pixels are set; the rest of each cell keeps what it showed.
  void DrawText(std::string_view text);

  std::int16_t PenColor() const { return penColor_; }
  ScreenRect Viewport() const { return viewport_; }

 private:
  // The one place where a request meets the screen: viewport-relative point
  // to screen pixel, dropped when outside the clip rectangle.
  void Put(int x, int y, std::uint8_t colour);
  void Line(int x1, int y1, int x2, int y2, std::uint8_t colour);

  Framebuffer& screen_;
  ScreenRect viewport_;
  ScreenRect clip_;
  std::uint8_t penColor_ = 15;
  int penX_ = 0;
  int penY_ = 0;
};

}  // namespace veldran
