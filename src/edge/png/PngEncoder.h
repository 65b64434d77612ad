#pragma once

#include <cstdint>
#include <vector>

#include "raster/Framebuffer.h"

namespace veldran {

// The framebuffer as an 8-bit palette PNG: one byte per pixel, the colour
// index itself, and the 16 palette entries as the screen shows them (entry 0
// in the background colour).
std::vector<std::uint8_t> EncodePng(const Framebuffer& screen);

}  // namespace veldran
