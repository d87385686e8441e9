#include "frontend/png.h"

#include <png.h>

namespace bc::frontend {

bool writePng(const std::filesystem::path& file, const Image& img, std::string& error) {
  if (img.width <= 0 || img.height <= 0 ||
      img.rgb.size() != static_cast<std::size_t>(img.width) * img.height * 3) {
    error = "no image to write";
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.width);
  png.height = static_cast<png_uint_32>(img.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, file.c_str(), 0, img.rgb.data(), 0, nullptr)) {
    error = "cannot write " + file.string() + ": " + png.message;
    png_image_free(&png);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return false;
  }
  return true;
}

bool readPng(const std::filesystem::path& file, Image& img, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.c_str())) {
    error = file.string() + ": " + png.message;
    return false;
  }
  if (png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    error = file.string() + ": larger than 16384 pixels a side";
    return false;
  }
  png.format = PNG_FORMAT_RGB;  // alpha, palettes and other depths are converted
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    error = file.string() + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.rgb = std::move(rgb);
  return true;
}

}  // namespace bc::frontend
