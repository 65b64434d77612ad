#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veldran::snapshot_test {

struct PaletteEntry {
  std::uint8_t r, g, b;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// A PNG as it is stored: its header fields, its palette and the raw pixel
// values, with no conversion by the decoder.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  bool hasTransparency = false;
  std::vector<PaletteEntry> palette;
  std::vector<std::uint8_t> pixels;  // row by row, one value per pixel
};

// Decodes the PNG bytes with libpng; nothing when they are not a valid
// 8-bit image.
std::optional<DecodedPng> DecodePng(const std::string& bytes);

}  // namespace veldran::snapshot_test
