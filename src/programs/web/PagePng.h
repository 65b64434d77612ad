#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "raster/Framebuffer.h"

namespace veldran {

// The picture as the PNG file veldran-snapshot writes, byte for byte,
// without the C libraries the native programs encode it with: an 8-bit
// palette image of unfiltered rows, each [keyword, text] a tEXt chunk after
// the palette, and the pixels in a zlib stream of deflate blocks made by
// run-length matching alone, chosen and coded exactly as the native
// encoder's settings (run-length strategy, default level and memory)
// choose and code them, cut into IDAT chunks of 8192 bytes.
std::vector<std::uint8_t> PagePng(const Framebuffer& screen,
                                  const std::vector<std::pair<std::string, std::string>>& texts);

}  // namespace veldran
