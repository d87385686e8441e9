// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bc::frontend {

// Writes an image out as PNG and reads PNG files back through libpng's simplified API, as RGB or
// RGBA. Both readers share one helper that decodes into a buffer of its own and hands it over only
// after the decode succeeds, so a failed read leaves the caller's size and pixels as they were.
// Failures come back as false with a message that says why.
bool writePng(const std::filesystem::path& file, const Image& img, std::string& error) {
  // libpng is given no buffer length, so the size must match exactly: a 4 by 2 image needs 24
  // bytes. Signs are tested first, because a negative width would wrap in the cast.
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
  // Written through our own handle: the library's own file writer removes whatever it failed to
  // write, a device as much as a file.
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  std::string why;
  // A stride of 0 means rows packed without gaps. The flush pushes buffered bytes out here, so a
  // full disk is noticed while errno still tells why.
  if (!png_image_write_to_stdio(&png, f, 0, img.rgb.data(), 0, nullptr))
    why = png.message;
  else if (std::fflush(f) != 0 || std::ferror(f))
    why = std::strerror(errno);
  png_image_free(&png);
  // Closing can fail as well, but an earlier reason is kept.
  if (std::fclose(f) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty()) return true;
  error = "cannot write " + file.string() + ": " + why;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
  return false;
}

namespace {

// Reads any PNG converted to `format`, `channels` bytes a pixel.
bool readAs(const std::filesystem::path& file, png_uint_32 format, int channels, Image& img,
            std::vector<std::uint8_t>& pixels, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.c_str())) {
    error = file.string() + ": " + png.message;
    return false;
  }
  // Tested between header and allocation: at the limit, RGBA already takes 1 GiB.
  if (png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    error = file.string() + ": larger than 16384 pixels a side";
    return false;
  }
  png.format = format;  // alpha, palettes and other depths are converted
  std::vector<std::uint8_t> out(static_cast<std::size_t>(png.width) * png.height * channels);
  if (!png_image_finish_read(&png, nullptr, out.data(), 0, nullptr)) {
    error = file.string() + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  pixels = std::move(out);
  return true;
}

}  // namespace

bool readPng(const std::filesystem::path& file, Image& img, std::string& error) {
  return readAs(file, PNG_FORMAT_RGB, 3, img, img.rgb, error);
}

bool readPngRgba(const std::filesystem::path& file, int& width, int& height,
                 std::vector<std::uint8_t>& rgba, std::string& error) {
  // Only carries the size back; its own rgb stays empty.
  Image size;
  if (!readAs(file, PNG_FORMAT_RGBA, 4, size, rgba, error)) return false;
  width = size.width;
  height = size.height;
  return true;
}

}  // namespace bc::frontend
