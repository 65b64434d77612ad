/*
 * Compares two pictures pixel by pixel and, when they differ, saves two PNG files that show where.
 * ComparePictures builds a difference picture of colour indices while it counts, then PictureOf
 * turns the indices into a Framebuffer and Save encodes and writes it. Equal pictures, and
 * pictures of the wrong size, write no file.
 */
#include "snapshot/tests/PictureDiff.h"

#include <filesystem>
#include <fstream>

#include "png/PngEncoder.h"
#include "raster/Framebuffer.h"
#include "raster/Palette.h"

namespace veldran::snapshot_test {

namespace {

constexpr std::uint8_t DarkGrey = 8;
constexpr std::uint8_t LightRed = 12;

Framebuffer PictureOf(const std::vector<std::uint8_t>& pixels) {
  Framebuffer screen;
  screen.SetBackgroundColor(Blue);
  for (int y = 0; y < Framebuffer::Height; ++y) {
    for (int x = 0; x < Framebuffer::Width; ++x) {
      screen.Set(x, y, pixels[static_cast<std::size_t>(y * Framebuffer::Width + x)]);
    }
  }
  return screen;
}

std::filesystem::path Save(std::string_view name, std::string_view role,
                           const Framebuffer& screen) {
  const std::filesystem::path folder = TEST_PICTURES_DIR;
  std::filesystem::create_directories(folder);
  const auto path = folder / (std::string(name) + "-" + std::string(role) + ".png");
  const std::vector<std::uint8_t> png = EncodePng(screen);
  // The stream is a temporary, closed at the end of this statement, so the file is finished before
  // its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return path;
}

}  // namespace

std::string ComparePictures(std::string_view name, const std::vector<std::uint8_t>& actual,
                            const std::vector<std::uint8_t>& expected) {
  const std::size_t size = static_cast<std::size_t>(Framebuffer::Width) * Framebuffer::Height;
  // The loops here and in PictureOf index without further checks and rely on this size.
  if (actual.size() != size || expected.size() != size) {
    return "a picture is not 640 x 480";
  }
  std::vector<std::uint8_t> diff(size);
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const bool differs = actual[i] != expected[i];
    // The count is raised after the comparison with 0, so first is set by the first difference
    // alone.
    if (differs && differing++ == 0) {
      first = i;
    }
    diff[i] = differs ? LightRed : expected[i] == 0 ? std::uint8_t{0} : DarkGrey;
  }
  if (differing == 0) {
    return {};
  }
  const auto actualFile = Save(name, "actual", PictureOf(actual));
  // Positions run row by row: index 1285 is x 5, y 2, as 2 * 640 + 5 = 1285.
  const auto diffFile = Save(name, "diff", PictureOf(diff));
  return std::to_string(differing) + " pixels differ, the first at x " +
         std::to_string(first % Framebuffer::Width) + ", y " +
         std::to_string(first / Framebuffer::Width) + "; see " + actualFile.string() + " and " +
         diffFile.string();
}

}  // namespace veldran::snapshot_test
