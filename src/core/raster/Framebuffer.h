#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "raster/Palette.h"

namespace veldran {

// The screen as plain memory: 640 x 480 colour indices, row by row from the
// top. Index 0 is the background: it shows whatever colour the background
// has been set to, on the whole screen at once.
class Framebuffer {
 public:
  static constexpr int Width = 640;
  static constexpr int Height = 480;

  Framebuffer() : pixels_(Width * Height, 0) {}

  std::uint8_t At(int x, int y) const { return pixels_.at(Offset(x, y)); }
  void Set(int x, int y, std::uint8_t colour) { pixels_[Offset(x, y)] = colour; }
  // Sets columns x1 ... x2 of row y; the caller keeps them on the screen.
  void FillRow(int y, int x1, int x2, std::uint8_t colour);

  std::uint8_t BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(std::uint8_t colour) { backgroundColor_ = colour; }

  // The colour a pixel shows, and the palette as it is shown: entry 0 is the
  // background colour.
  Rgb Shown(int x, int y) const;
  std::array<Rgb, 16> ShownPalette() const;

  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

 private:
  static std::size_t Offset(int x, int y) { return static_cast<std::size_t>(y) * Width + x; }

  std::vector<std::uint8_t> pixels_;
  std::uint8_t backgroundColor_ = 0;
};

}  // namespace veldran
