// The page's PNG encoder against the native one over pictures made to
// reach each of its paths: dynamic and fixed codes, many blocks, an empty
// last block, codes cut to their longest length, stored blocks, text
// chunks and real runs of the modem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "picture/DrawnRun.h"
#include "png/PngEncoder.h"
#include "web/PagePng.h"

namespace veldran {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// Each pixel from `colour(x, y)`.
template <typename Colour>
Framebuffer Picture(Colour colour) {
  Framebuffer screen;
  for (int y = 0; y < Framebuffer::Height; ++y) {
    for (int x = 0; x < Framebuffer::Width; ++x) {
      screen.Set(x, y, colour(x, y));
    }
  }
  return screen;
}

void ExpectSameBytes(const Framebuffer& screen, const Texts& texts = {}) {
  EXPECT_EQ(PagePng(screen, texts), EncodePng(screen, texts));
}

TEST(PagePngTest, OneColourAndItsEmptyLastBlock) {
  ExpectSameBytes(Framebuffer());
  Framebuffer blue;
  blue.SetBackgroundColor(1);
  ExpectSameBytes(blue, {{"Model", "noise gaussian, detector ideal"}, {"Comment", "two"}});
}

TEST(PagePngTest, RandomColoursInManyBlocks) {
  std::mt19937 generator(5);
  std::uniform_int_distribution<int> colour(0, 15);
  ExpectSameBytes(Picture([&](int, int) { return static_cast<std::uint8_t>(colour(generator)); }));
}

TEST(PagePngTest, RunsOfEveryLength) {
  std::mt19937 generator(9);
  std::uniform_int_distribution<int> length(1, 300);
  std::uniform_int_distribution<int> colour(0, 15);
  int left = 0;
  std::uint8_t current = 0;
  ExpectSameBytes(Picture([&](int, int) {
    if (left-- == 0) {
      left = length(generator);
      current = static_cast<std::uint8_t>(colour(generator));
    }
    return current;
  }));
}

// Literals and matches in the counts of the Fibonacci numbers, all in the
// first block: a Huffman code of 19 symbols 18 bits deep, which the
// encoders cut to 15 bits.
TEST(PagePngTest, FibonacciCountsNeedCodesCutToTheirLimit) {
  // Symbols 0 to 12 a literal of colour 1 to 13, 13 to 18 a run of 3 to 8
  // copies of the literal before.
  std::vector<int> left(19);
  std::vector<int> fibonacci = {1, 1};
  while (fibonacci.size() < left.size()) {
    fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
  }
  // The runs take the six smallest counts, so that each has a literal
  // before it; the literals the rest, the largest less than all others.
  std::mt19937 generator(3);
  std::shuffle(fibonacci.begin(), fibonacci.begin() + 6, generator);
  std::shuffle(fibonacci.begin() + 6, fibonacci.end(), generator);
  std::copy(fibonacci.begin(), fibonacci.begin() + 6, left.begin() + 13);
  std::copy(fibonacci.begin() + 6, fibonacci.end(), left.begin());
  std::vector<std::uint8_t> bytes;
  int previous = -1;
  bool afterLiteral = false;
  for (;;) {
    // The symbol with the most left that may come next: no literal twice
    // in a row, no run but after a literal.
    int chosen = -1;
    for (int symbol = 0; symbol < 19; ++symbol) {
      const bool allowed = symbol < 13 ? symbol != previous : afterLiteral;
      if (allowed && left[symbol] > 0 && (chosen < 0 || left[symbol] > left[chosen])) {
        chosen = symbol;
      }
    }
    if (chosen < 0) {
      break;
    }
    --left[chosen];
    if (chosen < 13) {
      bytes.push_back(static_cast<std::uint8_t>(chosen + 1));
      previous = chosen;
      afterLiteral = true;
    } else {
      bytes.insert(bytes.end(), static_cast<std::size_t>(chosen - 10), bytes.back());
      afterLiteral = false;
    }
  }
  bytes.resize(Framebuffer::Width * Framebuffer::Height, 14);
  ExpectSameBytes(Picture([&](int x, int y) { return bytes[y * Framebuffer::Width + x]; }));
}

TEST(PagePngTest, RunsOfTheModem) {
  Settings settings{1, 1, 8, 1, 0, 99, 10};
  for (const std::uint64_t seed : {1ULL, 2ULL, 18446744073709551615ULL}) {
    const DrawnRun run = DrawSeededRun(settings, ModelVariant{}, seed);
    ExpectSameBytes(run.screen, PictureTexts(run));
  }
}

}  // namespace
}  // namespace veldran
