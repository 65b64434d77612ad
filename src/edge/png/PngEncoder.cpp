#include "png/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <stdexcept>

namespace veldran {

namespace {

void AppendToBuffer(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports errors by jumping back to the setjmp below; everything in
// this function is plain data, so the jump skips no destructor.
bool WriteImage(png_structp png, png_infop info, const Framebuffer& screen,
                std::vector<png_text>& chunks, std::vector<std::uint8_t>* out) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_set_write_fn(png, out, AppendToBuffer, NoFlush);
  // The picture is long runs of one colour: run-length matching compresses
  // it nearly as well as the default search, in a third of the time.
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, Framebuffer::Width, Framebuffer::Height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const std::array<Rgb, 16> shown = screen.ShownPalette();
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = {shown[i].r, shown[i].g, shown[i].b};
  }
  png_set_PLTE(png, info, palette, 16);
  if (!chunks.empty()) {
    png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  }
  png_write_info(png, info);
  const std::uint8_t* row = screen.Pixels().data();
  for (int y = 0; y < Framebuffer::Height; ++y, row += Framebuffer::Width) {
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Framebuffer& screen, const std::vector<PngText>& texts) {
  // The chunks point into the texts, which outlive the writing.
  std::vector<png_text> chunks(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(texts[i].first.c_str());
    chunks[i].text = const_cast<char*>(texts[i].second.c_str());
    chunks[i].text_length = texts[i].second.size();
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<std::uint8_t> out;
  const bool written = info != nullptr && WriteImage(png, info, screen, chunks, &out);
  png_destroy_write_struct(&png, &info);
  if (!written) {
    throw std::runtime_error("the picture could not be encoded as PNG");
  }
  return out;
}

}  // namespace veldran
