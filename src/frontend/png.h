// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files of screenshots (8-bit RGB) through libpng, and the reader that checks them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bc::frontend {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
  const std::uint8_t* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

// False with a reason when the file cannot be written; a partial file is removed.
bool writePng(const std::filesystem::path& file, const Image& image, std::string& error);
// Reads any PNG as 8-bit RGB (alpha dropped); a damaged or cut-short file fails.
bool readPng(const std::filesystem::path& file, Image& image, std::string& error);
// The same with alpha kept: 4 bytes a pixel, rows top to bottom.
bool readPngRgba(const std::filesystem::path& file, int& width, int& height,
                 std::vector<std::uint8_t>& rgba, std::string& error);

}  // namespace bc::frontend
