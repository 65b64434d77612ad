#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <string>

#include "raster/Font8x8.h"

namespace veldran {
namespace {

constexpr int FirstPrintable = 32;
constexpr int LastPrintable = 126;

bool IsEmpty(const Glyph& glyph) {
  return glyph == Glyph{};
}

bool Pixel(const Glyph& glyph, int row, int column) {
  return ((glyph[row] >> (7 - column)) & 1U) != 0;
}

// A character's name for failure messages, readable even for the space.
std::string Describe(int code) {
  return "code " + std::to_string(code) + " '" + static_cast<char>(code) + "'";
}

TEST(Font8x8Test, EveryPrintableCharacterButSpaceShowsPixels) {
  EXPECT_TRUE(IsEmpty(GlyphOf(' ')));
  for (int code = FirstPrintable + 1; code <= LastPrintable; ++code) {
    EXPECT_FALSE(IsEmpty(GlyphOf(static_cast<char>(code)))) << Describe(code);
  }
}

TEST(Font8x8Test, NonPrintableBytesAreEmptyCells) {
  // NUL, line feed, the DOS end-of-file mark, the last control code, DEL, and bytes from the
  // upper half, which arrive as negative chars where char is signed.
  for (const int byte : {0, 10, 26, 31, 127, 128, 200, 255}) {
    EXPECT_TRUE(IsEmpty(GlyphOf(static_cast<char>(byte)))) << "byte " << byte;
  }
}

TEST(Font8x8Test, DistinctCharactersHaveDistinctGlyphs) {
  std::set<Glyph> seen;
  for (int code = FirstPrintable; code <= LastPrintable; ++code) {
    EXPECT_TRUE(seen.insert(GlyphOf(static_cast<char>(code))).second)
        << Describe(code) << " looks like an earlier character";
  }
}

// Characters set side by side in a line of text must not touch, and only the characters that
// reach below the baseline may use the bottom row.
TEST(Font8x8Test, GapColumnStaysClearAndOnlyDescendersUseTheBottomRow) {
  const std::string below_baseline = ",;_gjpqy";
  for (int code = FirstPrintable; code <= LastPrintable; ++code) {
    const Glyph& glyph = GlyphOf(static_cast<char>(code));
    for (int row = 0; row < 8; ++row) {
      EXPECT_FALSE(Pixel(glyph, row, 7)) << Describe(code) << " row " << row;
    }
    const bool descends = below_baseline.find(static_cast<char>(code)) != std::string::npos;
    EXPECT_EQ(glyph[7] != 0, descends) << Describe(code);
  }
}

// Where each mark sits in the cell decides how a line of text reads: capitals and ascenders from
// the top row down to the baseline in row 6, the x-height from row 2, marks at their usual height.
TEST(Font8x8Test, CharactersOccupyTheirExpectedRows) {
  struct Case {
    char c;
    int top;
    int bottom;
  };
  const Case cases[] = {
      {'S', 0, 6}, {'E', 0, 6}, {'8', 0, 6},  {'l', 0, 6}, {'h', 0, 6}, {'s', 2, 6},
      {'n', 2, 6}, {'g', 2, 7}, {'p', 2, 7},  {'-', 3, 3}, {'=', 2, 4}, {'.', 5, 6},
      {',', 5, 7}, {'_', 7, 7}, {'\'', 0, 2}, {'^', 0, 3},
  };
  for (const Case& expected : cases) {
    const Glyph& glyph = GlyphOf(expected.c);
    int top = -1;
    int bottom = -1;
    for (int row = 0; row < 8; ++row) {
      if (glyph[row] != 0) {
        if (top < 0) top = row;
        bottom = row;
      }
    }
    EXPECT_EQ(top, expected.top) << "'" << expected.c << "'";
    EXPECT_EQ(bottom, expected.bottom) << "'" << expected.c << "'";
  }
}

TEST(Font8x8Test, StrokesHaveTheirShape) {
  // Vertical strokes run unbroken from the top row to the baseline.
  for (const char c : std::string("|lIH")) {
    bool found = false;
    for (int column = 0; column < 8 && !found; ++column) {
      bool unbroken = true;
      for (int row = 0; row <= 6; ++row) unbroken = unbroken && Pixel(GlyphOf(c), row, column);
      found = unbroken;
    }
    EXPECT_TRUE(found) << "'" << c << "' lacks a full-height vertical stroke";
  }
  // The minus sign is one solid run, wide enough not to be taken for a dot.
  const std::uint8_t minus = GlyphOf('-')[3];
  EXPECT_GE(std::popcount(minus), 4);
  const unsigned run = minus >> std::countr_zero(minus);
  EXPECT_TRUE(std::has_single_bit(run + 1)) << "'-' is broken into pieces";
}

}  // namespace
}  // namespace veldran
