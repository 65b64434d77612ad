#pragma once

#include <array>
#include <cstdint>

namespace veldran {

// One 8 x 8 character cell: eight rows, top row first; in each row bit 7 is
// the leftmost pixel and bit 0 the rightmost. A set bit is a glyph pixel.
using Glyph = std::array<std::uint8_t, 8>;

// The glyph of a character. Printable ASCII (32 ... 126) has a glyph each;
// every other byte is drawn as an empty cell.
const Glyph& GlyphOf(char c);

}  // namespace veldran
