/*
 * Converts between RGB565 pixel buffers and 8-bit RGB PNG files through libpng's simplified
 * png_image interface. Both functions fill a zeroed png_image, let libpng do the file work, and
 * report failure through fail.
 */
#include "png_image.h"

#include <png.h>

#include <cstring>

namespace {

// Copies libpng's message, frees what the failed call left, and returns false so callers can
// return it directly.
bool fail(png_image& image, std::string* error) {
  if (error) *error = image.message;
  png_image_free(&image);
  return false;
}

}  // namespace

bool png_write_rgb565(const std::string& path, const uint16_t* pixels, int width, int height,
                      std::string* error) {
  std::vector<png_byte> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    // Bit replication fills the low bits from the high ones: red 31 becomes 248|7 = 255, green 63
    // becomes 252|3 = 255, and 0 stays 0.
    const unsigned r = pixels[i] >> 11, g = (pixels[i] >> 5) & 63, b = pixels[i] & 31;
    rgb[3 * i] = static_cast<png_byte>(r << 3 | r >> 2);
    rgb[3 * i + 1] = static_cast<png_byte>(g << 2 | g >> 4);
    rgb[3 * i + 2] = static_cast<png_byte>(b << 3 | b >> 2);
  }
  png_image image;
  // The simplified interface expects every field except version zeroed.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    return fail(image, error);
  }
  return true;
}

bool png_read_rgb565(const std::string& path, std::vector<uint16_t>& pixels, int& width,
                     int& height, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return fail(image, error);
  // The format is set after the header is read, so finish_read converts whatever the file holds to
  // RGB, and PNG_IMAGE_SIZE uses that format.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return fail(image, error);
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Dropping the low bits undoes the replication: red 20 is written as 165, and 165 >> 3 gives
    // 20 again.
    pixels[i] = static_cast<uint16_t>((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 |
                                      rgb[3 * i + 2] >> 3);
  }
  return true;
}
