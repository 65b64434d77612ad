/*
 * Writes raw indices and looks colours up only on reading, so changing the background rewrites no
 * pixel.
 */
#include "raster/Framebuffer.h"

#include <algorithm>

namespace veldran {

void Framebuffer::FillRow(int y, int x1, int x2, std::uint8_t colour) {
  const auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(Offset(0, y));
  // x2 is included, hence the + 1: x1 == x2 fills one pixel.
  std::fill(row + x1, row + x2 + 1, colour);
}

Rgb Framebuffer::Shown(int x, int y) const {
  return ShownPalette()[At(x, y) & 0x0F];
}

std::array<Rgb, 16> Framebuffer::ShownPalette() const {
  std::array<Rgb, 16> palette = StandardPalette;
  palette[0] = StandardPalette[backgroundColor_ & 0x0F];
  return palette;
}

}  // namespace veldran
