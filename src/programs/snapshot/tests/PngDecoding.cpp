/*
 * Decodes a PNG held in memory with libpng and keeps its stored values unconverted. DecodePng
 * checks the signature, creates the libpng structures and frees them on success and failure alike;
 * Decode does the reading in between, fetching its bytes through ReadFromMemory. A failed read can
 * leave the image half filled, and DecodePng then discards it.
 */
#include "snapshot/tests/PngDecoding.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace veldran::snapshot_test {

namespace {

struct Reader {
  const std::string* bytes;
  std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  // The offset never passes the size, so the subtraction cannot wrap. png_error does not return,
  // so the copy below is not reached with too few bytes.
  if (reader->bytes->size() - reader->offset < length) {
    png_error(png, "truncated");
  }
  std::memcpy(data, reader->bytes->data() + reader->offset, length);
  reader->offset += length;
}

// libpng reports errors by a jump back to the setjmp below; the decoded
// image belongs to the caller, so the jump skips no destructor.
bool Decode(png_structp png, png_infop info, Reader* reader, DecodedPng* image) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_set_read_fn(png, reader, ReadFromMemory);
  png_read_info(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  image->bitDepth = png_get_bit_depth(png, info);
  image->colorType = png_get_color_type(png, info);
  image->interlace = png_get_interlace_type(png, info);
  image->hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_colorp palette = nullptr;
  int entries = 0;
  // The palette belongs to libpng and goes with its structures, so the entries are copied out.
  if (png_get_PLTE(png, info, &palette, &entries) != 0) {
    for (int i = 0; i < entries; ++i) {
      image->palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    }
  }
  // This must come before the rows are read: libpng writes a full row each time, and an 8-bit RGB
  // row of width 640 takes 1920 bytes, not 640.
  if (image->bitDepth != 8 || png_get_rowbytes(png, info) != image->width) {
    return false;  // not one byte per pixel
  }
  image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
  for (std::uint32_t y = 0; y < image->height; ++y) {
    png_read_row(png, image->pixels.data() + static_cast<std::size_t>(y) * image->width, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<DecodedPng> DecodePng(const std::string& bytes) {
  // The length is tested first because the signature check reads eight bytes. It does not advance
  // the reader, which starts at 0 so that libpng sees the signature itself.
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8)) {
    return std::nullopt;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  Reader reader{&bytes, 0};
  DecodedPng image;
  const bool decoded = info != nullptr && Decode(png, info, &reader, &image);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!decoded) {
    return std::nullopt;
  }
  return image;
}

}  // namespace veldran::snapshot_test
