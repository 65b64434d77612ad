#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "raster/Framebuffer.h"

namespace veldran {

// A text chunk of the file: a keyword (1 to 79 printable Latin-1
// characters) and its text.
using PngText = std::pair<std::string, std::string>;

// The framebuffer as an 8-bit palette PNG: one byte per pixel, the colour
// index itself, and the 16 palette entries as the screen shows them (entry 0
// in the background colour); and each text given as a tEXt chunk before the
// pixels (none by default, so that a picture without them has its bytes as
// before).
std::vector<std::uint8_t> EncodePng(const Framebuffer& screen,
                                    const std::vector<PngText>& texts = {});

}  // namespace veldran
