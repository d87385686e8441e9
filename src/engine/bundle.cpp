#include "engine/bundle.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "engine/scene_file.h"

namespace bc {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kFlagEncrypted = 1;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint32_t kMaxCentral = 64u << 20;
constexpr std::uint32_t kMaxManifest = 1u << 20;
constexpr std::size_t kChunk = 64 * 1024;

std::uint16_t u16(const unsigned char* p) {
  return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
void put16(std::string& s, std::uint16_t v) {
  s += char(v & 0xff);
  s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
}

// Entry names stay inside the bundle: relative, '/' separated, no "." or ".." parts.
bool safeName(const std::string& n) {
  if (n.empty() || n.size() > 1024 || n.front() == '/' || n.back() == '/' || !validUtf8(n))
    return false;
  if (n.find('\\') != std::string::npos || n.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= n.size()) {
    std::size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    std::string part = n.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

struct Central {
  std::string name;
  std::uint16_t flags = 0, method = 0;
  std::uint32_t crc = 0, csize = 0, usize = 0, local = 0;
  std::uint64_t dataStart = 0;
};

class Reader {
 public:
  explicit Reader(const fs::path& file) : in_(file, std::ios::binary) {}

  bool read(std::uint64_t at, void* to, std::size_t n) {
    if (at > size_ || n > size_ - at) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(static_cast<char*>(to), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in_.gcount()) == n;
  }

  std::unique_ptr<AssetBundle> open(std::string& why, std::string& name,
                                    std::vector<BundleEntry>& out) {
    if (!in_) return fail(why, "cannot open the file");
    in_.seekg(0, std::ios::end);
    auto end = in_.tellg();
    if (end < 0) return fail(why, "cannot read the file");
    size_ = static_cast<std::uint64_t>(end);
    if (size_ < kEndSize)
      return fail(why, size_ == 0 ? "the file is empty" : "too short for a zip");
    if (size_ > 0xffffffffull) return fail(why, "larger than a zip without zip64 can be");

    // End record: the last signature whose comment runs exactly to the end of the file.
    std::size_t tailLen =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_, kEndSize + 0xffff));
    std::string tail(tailLen, '\0');
    if (!read(size_ - tailLen, tail.data(), tailLen)) return fail(why, "cannot read the file");
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    std::int64_t endAt = -1;
    for (std::int64_t i = std::int64_t(tailLen - kEndSize); i >= 0; --i)
      if (u32(t + i) == kEndSig && std::size_t(i) + kEndSize + u16(t + i + 20) == tailLen) {
        endAt = i;
        break;
      }
    if (endAt < 0) return fail(why, "no zip end record");
    const unsigned char* e = t + endAt;
    std::uint64_t endPos = size_ - tailLen + std::uint64_t(endAt);
    std::uint16_t count = u16(e + 10);
    std::uint32_t cdSize = u32(e + 12), cdOffset = u32(e + 16);
    if (u16(e + 4) != 0 || u16(e + 6) != 0 || u16(e + 8) != count)
      return fail(why, "spans several disks");
    if (count == 0xffff || cdOffset == 0xffffffff) return fail(why, "zip64 is not supported");
    if (count == 0) return fail(why, "the archive is empty");
    if (std::uint64_t(cdOffset) + cdSize != endPos)
      return fail(why, "the central directory does not end at the end record");
    if (cdSize > kMaxCentral) return fail(why, "central directory too large");

    std::string cd(cdSize, '\0');
    if (!read(cdOffset, cd.data(), cdSize)) return fail(why, "cannot read the central directory");
    const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
    std::vector<Central> entries;
    std::set<std::string> names;
    std::size_t pos = 0;
    for (std::uint16_t k = 0; k < count; ++k) {
      if (pos + kCentralSize > cdSize || u32(c + pos) != kCentralSig)
        return fail(why, "central directory entry " + std::to_string(k) + " is broken");
      Central en;
      en.flags = u16(c + pos + 8);
      en.method = u16(c + pos + 10);
      en.crc = u32(c + pos + 16);
      en.csize = u32(c + pos + 20);
      en.usize = u32(c + pos + 24);
      std::size_t n = u16(c + pos + 28), x = u16(c + pos + 30), m = u16(c + pos + 32);
      en.local = u32(c + pos + 42);
      if (u16(c + pos + 34) != 0) return fail(why, "spans several disks");
      if (pos + kCentralSize + n + x + m > cdSize)
        return fail(why, "central directory entry " + std::to_string(k) + " is broken");
      en.name.assign(cd, pos + kCentralSize, n);
      pos += kCentralSize + n + x + m;
      if (!safeName(en.name)) return fail(why, "entry " + std::to_string(k) + " has a bad name");
      if (!names.insert(en.name).second) return fail(why, "entry \"" + en.name + "\" twice");
      if (en.flags & kFlagEncrypted) return fail(why, "\"" + en.name + "\" is encrypted");
      if (en.method != kStored && en.method != kDeflated)
        return fail(why, "\"" + en.name + "\" uses an unknown compression");
      if (en.method == kStored && en.csize != en.usize)
        return fail(why, "\"" + en.name + "\" has inconsistent sizes");
      if (en.csize == 0xffffffff || en.usize == 0xffffffff || en.local == 0xffffffff)
        return fail(why, "zip64 is not supported");
      entries.push_back(std::move(en));
    }
    if (pos != cdSize) return fail(why, "central directory has trailing bytes");

    // Local headers must agree with the directory, and no two entries may share bytes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (auto& en : entries) {
      unsigned char h[kLocalSize];
      if (std::uint64_t(en.local) + kLocalSize > cdOffset || !read(en.local, h, kLocalSize) ||
          u32(h) != kLocalSig)
        return fail(why, "local header of \"" + en.name + "\" is missing");
      std::size_t n = u16(h + 26), x = u16(h + 28);
      std::string lname(n, '\0');
      if (u16(h + 8) != en.method || !read(en.local + kLocalSize, lname.data(), n) ||
          lname != en.name)
        return fail(why, "local header of \"" + en.name + "\" disagrees with the directory");
      en.dataStart = en.local + kLocalSize + n + x;
      if (en.dataStart + en.csize > cdOffset)
        return fail(why, "data of \"" + en.name + "\" runs past the archive");
      spans.emplace_back(en.local, en.dataStart + en.csize);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (spans[i].first < spans[i - 1].second) return fail(why, "entries overlap");

    std::string manifest;
    for (auto& en : entries) {
      bool isManifest = en.name == kBundleManifest;
      if (isManifest && en.usize > kMaxManifest) return fail(why, "manifest too large");
      if (!checkData(en, isManifest ? &manifest : nullptr))
        return fail(why, "\"" + en.name + "\" is damaged (size or CRC does not match)");
    }
    if (!names.count(kBundleManifest)) return fail(why, "no bundle manifest");

    nlohmann::json j = nlohmann::json::parse(manifest, nullptr, false);
    if (!j.is_object() || !j.contains("bundle") || !j["bundle"].is_string() ||
        !j.contains("files") || !j["files"].is_array())
      return fail(why, "the manifest is malformed");
    std::set<std::string> listed;
    for (auto& f : j["files"]) {
      if (!f.is_string() || !names.count(f.get<std::string>()))
        return fail(why, "the manifest lists a file the archive lacks");
      listed.insert(f.get<std::string>());
    }
    if (listed.size() != names.size() - 1)
      return fail(why, "the archive holds files its manifest does not list");
    name = j["bundle"].get<std::string>();
    for (auto& en : entries)
      if (en.name != kBundleManifest) out.push_back({en.name, en.usize, en.crc});
    return std::make_unique<AssetBundle>();
  }

 private:
  std::nullptr_t fail(std::string& why, std::string what) {
    why = std::move(what);
    return nullptr;
  }

  // Reads the entry's data in chunks, inflating if needed; true if size and CRC match.
  bool checkData(const Central& en, std::string* keep) {
    std::array<unsigned char, kChunk> buf{};
    std::array<unsigned char, kChunk> out{};
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    std::uint64_t left = en.csize;
    std::uint64_t at = en.dataStart;
    auto take = [&](const unsigned char* p, std::size_t n) {
      crc = crc32(crc, p, static_cast<uInt>(n));
      produced += n;
      if (keep && produced <= kMaxManifest) keep->append(reinterpret_cast<const char*>(p), n);
    };
    if (en.method == kStored) {
      while (left > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        if (!read(at, buf.data(), n)) return false;
        take(buf.data(), n);
        at += n;
        left -= n;
      }
      return produced == en.usize && crc == en.crc;
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      if (z.avail_in == 0) {
        if (left == 0) break;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        if (!read(at, buf.data(), n)) break;
        at += n;
        left -= n;
        z.next_in = buf.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      take(out.data(), out.size() - z.avail_out);
      if (rc != Z_OK && rc != Z_STREAM_END) break;
      if (produced > en.usize) break;
    }
    bool whole = rc == Z_STREAM_END && left == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return whole && produced == en.usize && crc == en.crc;
  }

  std::ifstream in_;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<AssetBundle> AssetBundle::loadFromFile(const fs::path& file, std::string* why) {
  std::string reason, name;
  std::vector<BundleEntry> entries;
  std::error_code ec;
  std::unique_ptr<AssetBundle> b;
  if (!fs::is_regular_file(file, ec))
    reason = fs::exists(file, ec) ? "not a regular file" : "no such file";
  else
    b = Reader(file).open(reason, name, entries);
  if (!b) {
    if (why) *why = file.string() + ": " + reason;
    return nullptr;
  }
  b->file_ = file;
  b->name_ = std::move(name);
  b->entries_ = std::move(entries);
  return b;
}

void AssetBundle::unload(bool unloadAllLoadedObjects) {
  (void)unloadAllLoadedObjects;
  loaded_ = false;
}

bool writeBundle(const fs::path& out, const std::string& name, const std::vector<BundleFile>& files,
                 bool deflate, std::string& why) {
  nlohmann::json list = nlohmann::json::array();
  for (auto& f : files) {
    if (!safeName(f.name) || f.name == kBundleManifest) {
      why = "bad entry name \"" + f.name + "\"";
      return false;
    }
    list.push_back(f.name);
  }
  std::vector<BundleFile> all;
  all.push_back({kBundleManifest, nlohmann::json{{"bundle", name}, {"files", list}}.dump(2)});
  all.insert(all.end(), files.begin(), files.end());
  if (all.size() >= 0xffff) {
    why = "too many files for a zip without zip64";
    return false;
  }

  std::string zip, central;
  for (auto& f : all) {
    std::string data = f.data;
    std::uint16_t method = kStored;
    if (deflate && !f.data.empty()) {
      z_stream z{};
      if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
        std::string packed(deflateBound(&z, static_cast<uLong>(f.data.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.data.data()));
        z.avail_in = static_cast<uInt>(f.data.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        if (::deflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out < f.data.size()) {
          packed.resize(z.total_out);
          data = std::move(packed);
          method = kDeflated;
        }
        deflateEnd(&z);
      }
    }
    if (f.data.size() >= 0xffffffffull || zip.size() + data.size() >= 0xffffffffull) {
      why = "too large for a zip without zip64";
      return false;
    }
    auto crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                                reinterpret_cast<const Bytef*>(f.data.data()),
                                                static_cast<uInt>(f.data.size())));
    auto offset = static_cast<std::uint32_t>(zip.size());
    // Fixed time stamps (1980-01-01 00:00) so that the same files give the same bytes.
    auto common = [&](std::string& s) {
      put16(s, 20);
      put16(s, kFlagUtf8);
      put16(s, method);
      put16(s, 0);
      put16(s, 0x21);
      put32(s, crc);
      put32(s, static_cast<std::uint32_t>(data.size()));
      put32(s, static_cast<std::uint32_t>(f.data.size()));
      put16(s, static_cast<std::uint16_t>(f.name.size()));
      put16(s, 0);
    };
    put32(zip, kLocalSig);
    common(zip);
    zip += f.name;
    zip += data;
    put32(central, kCentralSig);
    put16(central, 20);
    common(central);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += f.name;
  }
  auto cdOffset = static_cast<std::uint32_t>(zip.size());
  zip += central;
  put32(zip, kEndSig);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<std::uint16_t>(all.size()));
  put16(zip, static_cast<std::uint16_t>(all.size()));
  put32(zip, static_cast<std::uint32_t>(central.size()));
  put32(zip, cdOffset);
  put16(zip, 0);

  std::error_code ec;
  if (!out.parent_path().empty()) fs::create_directories(out.parent_path(), ec);
  fs::path tmp = out.string() + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    o.flush();
    if (!o) {
      why = "cannot write " + tmp.string();
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, out, ec);
  if (ec) {
    why = "cannot write " + out.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace bc
