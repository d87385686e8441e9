#include "frontend/png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bc::frontend {
namespace {

void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(),
             {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

std::uint32_t rd32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  be32(out, static_cast<std::uint32_t>(crc));
}

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

}  // namespace

bool writePng(const std::filesystem::path& file, const Image& img, std::string& error) {
  if (img.width <= 0 || img.height <= 0 ||
      img.rgb.size() != static_cast<std::size_t>(img.width) * img.height * 3) {
    error = "no image to write";
    return false;
  }
  // Each row: filter "sub" (difference to the left pixel), which packs smooth renders well.
  std::size_t stride = static_cast<std::size_t>(img.width) * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * img.height);
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* row = &img.rgb[y * stride];
    raw.push_back(1);
    for (std::size_t i = 0; i < stride; ++i)
      raw.push_back(static_cast<std::uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0)));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    error = "cannot compress the image";
    return false;
  }
  packed.resize(packedSize);

  std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, static_cast<std::uint32_t>(img.width));
  be32(ihdr, static_cast<std::uint32_t>(img.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});

  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (f)
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (f) f.close();
  if (!f) {
    error = "cannot write " + file.string();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return false;
  }
  return true;
}

bool readPng(const std::filesystem::path& file, Image& img, std::string& error) {
  std::ifstream f(file, std::ios::binary);
  if (!f) {
    error = "cannot open " + file.string();
    return false;
  }
  std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
  if (d.size() < 8 || std::memcmp(d.data(), kSignature, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  std::vector<std::uint8_t> packed;
  int w = 0, h = 0, channels = 0;
  bool end = false;
  for (std::size_t at = 8; at + 12 <= d.size() && !end;) {
    std::uint32_t len = rd32(&d[at]);
    if (len > d.size() - at - 12) {
      error = "truncated chunk";
      return false;
    }
    const std::uint8_t* type = &d[at + 4];
    const std::uint8_t* body = type + 4;
    if (crc32(0, type, len + 4) != rd32(body + len)) {
      error = "bad chunk checksum";
      return false;
    }
    if (!std::memcmp(type, "IHDR", 4) && len == 13) {
      w = static_cast<int>(rd32(body));
      h = static_cast<int>(rd32(body + 4));
      if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[12] != 0 || w <= 0 || h <= 0 ||
          w > 16384 || h > 16384) {
        error = "only 8-bit RGB or RGBA PNGs without interlacing are read";
        return false;
      }
      channels = body[9] == 2 ? 3 : 4;
    } else if (!std::memcmp(type, "IDAT", 4)) {
      packed.insert(packed.end(), body, body + len);
    } else if (!std::memcmp(type, "IEND", 4)) {
      end = true;
    }
    at += 12 + len;
  }
  if (!channels || !end) {
    error = "missing IHDR or IEND";
    return false;
  }
  std::size_t stride = static_cast<std::size_t>(w) * channels;
  std::vector<std::uint8_t> raw((stride + 1) * h);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    error = "bad image data";
    return false;
  }
  std::vector<std::uint8_t> prev(stride, 0), cur(stride);
  img.width = w;
  img.height = h;
  img.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &raw[y * (stride + 1)];
    int filter = row[0];
    for (std::size_t i = 0; i < stride; ++i) {
      int a = i >= std::size_t(channels) ? cur[i - channels] : 0, b = prev[i],
          c = i >= std::size_t(channels) ? prev[i - channels] : 0;
      int x = row[1 + i];
      switch (filter) {
        case 0:
          break;
        case 1:
          x += a;
          break;
        case 2:
          x += b;
          break;
        case 3:
          x += (a + b) / 2;
          break;
        case 4:
          x += paeth(a, b, c);
          break;
        default:
          error = "bad row filter";
          return false;
      }
      cur[i] = static_cast<std::uint8_t>(x);
    }
    for (int px = 0; px < w; ++px)
      for (int k = 0; k < 3; ++k)
        img.rgb[(static_cast<std::size_t>(y) * w + px) * 3 + k] = cur[px * channels + k];
    prev.swap(cur);
  }
  return true;
}

}  // namespace bc::frontend
