#include "picture/ScreenFrame.h"

#include <array>
#include <string_view>

#include "picture/ScreenLayout.h"
#include "raster/Palette.h"

namespace veldran {

namespace {

// The axis rows: spectrum and error rows under the data columns, the cosine
// and sine rows from the first comparison frame on (they run into the right
// border, which clips them and turns two border pixels green).
void DrawAxisRows(Graphics& g) {
  for (std::int16_t x = 50; x <= 550; ++x) {
    const auto shifted = static_cast<std::int16_t>(x + 100);
    g.PlotPixel(x, SpectrumRow, Green);
    g.PlotPixel(shifted, CosRow, Green);
    g.PlotPixel(shifted, SinRow, Green);
    g.PlotPixel(x, ErrorRow, Green);
  }
}

// A circle of radius 22 around the plane's origin with a vertical, a
// horizontal and two slanted lines through it.
void DrawPlaneTarget(Graphics& g) {
  const auto [cx, cy] = PlaneCenter;
  g.DrawCircle(cx, cy, 22);
  g.DrawLine(cx, cy + 20, cx, cy - 20);
  g.DrawLine(cx - 20, cy, cx + 20, cy);
  g.DrawLine(cx - 14, cy + 16, cx + 14, cy - 14);
  g.DrawLine(cx + 14, cy + 16, cx - 14, cy - 14);
}

struct Label {
  std::int16_t x, y;
  std::string_view text;
};

constexpr std::array<Label, 8> Labels = {{
    {1, 30, "Signal"},
    {1, 170, "Specrum"},
    {1, 223, "cosinus of phase diff."},
    {1, 274, "  sinus of phase diff."},
    {10, 310, "Phase"},
    {10, 320, "plane"},
    {130, 370, "ERRORS"},
    {1, 2, "for exit press ENTER"},
}};

}  // namespace

void DrawScreenFrame(Graphics& g) {
  g.SetBackgroundColor(Blue);
  g.SelectViewport(PlotViewport.x1, PlotViewport.y1, PlotViewport.x2, PlotViewport.y2, true);
  g.EraseViewport();
  // Drawn before any pen colour is set: the border takes the opening white.
  g.DrawRectangle(0, 0, PlotViewport.x2 - PlotViewport.x1, PlotViewport.y2 - PlotViewport.y1);
  DrawAxisRows(g);
  g.SetPenColor(Green);
  DrawPlaneTarget(g);
}

void DrawLabels(Graphics& g) {
  for (const Label& label : Labels) {
    g.MovePen(label.x, label.y);
    g.DrawText(label.text);
  }
}

}  // namespace veldran
