// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "engine/scene_file.h"

namespace bc {

namespace fs = std::filesystem;

namespace {

// Opens bundles by taking an archive through a chain of checks, where a failed check ends the
// opening with a reason, and writes them by packing a generated manifest in front of the given
// files. When reading, openBundle opens the file, walks the entry table, inflates each file entry
// through checkData and last compares the manifest with the names found; loadFromFile then fills
// in the handle. When writing, writeBundle calls packArchive once, and a second time if some
// deflated entries did not shrink. safeName and the total size limit serve both directions.
constexpr std::uint64_t kMaxManifest = 1u << 20;
constexpr std::size_t kChunk = 64 * 1024;

// Entry names stay inside the bundle: relative, '/' separated, no "." or ".." parts. A directory
// entry ends in '/'.
bool safeName(std::string n, bool allowDirectory = false) {
  if (allowDirectory && n.size() > 1 && n.back() == '/') n.pop_back();
  if (n.empty() || n.size() > 1024 || n.front() == '/' || n.back() == '/' || !validUtf8(n))
    return false;
  if (n.find('\\') != std::string::npos || n.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  // n does not end in '/', so the last part ends at n.size() and start then passes it, which ends
  // the loop. "a//b" gives "a", then an empty part, and fails there.
  while (start <= n.size()) {
    std::size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    std::string part = n.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string zipError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  // The message belongs to e and goes with zip_error_fini, so it is copied first.
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

// zip_discard drops the handle without writing, so an early return from packArchive leaves the
// target as it was.
struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, ZipClose>;

// Reads the whole entry; true if it inflates to exactly its declared size and CRC (libzip checks
// the CRC at the end of the data). Reading stops as soon as more arrives than was declared.
bool checkData(zip_t* z, zip_uint64_t index, zip_uint64_t size, std::string* keep) {
  std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen_index(z, index, 0));
  if (!f) return false;
  std::array<char, kChunk> buf{};
  zip_uint64_t produced = 0;
  for (;;) {
    zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) break;
    produced += static_cast<zip_uint64_t>(n);
    // Tested before the append, so `keep` never holds more than the declared size, which
    // openBundle has limited for the manifest.
    if (produced > size) return false;
    if (keep) keep->append(buf.data(), static_cast<std::size_t>(n));
  }
  return produced == size;
}

std::unique_ptr<AssetBundle> openBundle(const fs::path& file, std::string& why, std::string& name,
                                        std::vector<BundleEntry>& out) {
  auto fail = [&why](std::string what) {
    why = std::move(what);
    return nullptr;
  };
  // Opened without blocking and checked as a regular file, so a FIFO in its place cannot hang us.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::error_code(errno, std::generic_category()).message());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  if (st.st_size == 0) {
    ::close(fd);
    return fail("the file is empty");
  }
  int err = 0;
  // On success libzip owns fd and closes it with the archive; on failure fd is still ours, hence
  // the close below.
  Zip z(zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!z) {
    ::close(fd);
    return fail("not a readable zip archive (" + zipError(err) + ")");
  }

  struct Entry {
    // Position in the archive, kept because skipped directory entries make it differ from the
    // position in `entries`.
    zip_uint64_t index;
    std::string name;
    zip_uint64_t size;
    std::uint32_t crc;
  };
  std::vector<Entry> entries;
  std::set<std::string> names;
  zip_uint64_t declared = 0;
  zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    auto i = static_cast<zip_uint64_t>(k);
    zip_stat_t s;
    zip_stat_init(&s);
    if (zip_stat_index(z.get(), i, 0, &s) != 0 || !(s.valid & ZIP_STAT_NAME) ||
        !(s.valid & ZIP_STAT_SIZE))
      return fail("entry " + std::to_string(k) + " cannot be read");
    std::string n = s.name;
    if (!safeName(n, true)) return fail("entry " + std::to_string(k) + " has a bad name");
    if ((s.valid & ZIP_STAT_ENCRYPTION_METHOD) && s.encryption_method != ZIP_EM_NONE)
      return fail("\"" + n + "\" is encrypted");
    if ((s.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(s.comp_method, 0))
      return fail("\"" + n + "\" uses an unknown compression");
    // declared never exceeds kMaxBundleBytes, so the subtraction cannot wrap, whereas declared +
    // s.size could for a huge s.size. With a limit of 100 and 70 declared, a size of 31 is refused
    // and 30 passes.
    if (s.size > kMaxBundleBytes - declared)
      return fail("the archive declares more than " + std::to_string(kMaxBundleBytes >> 20) +
                  " MB uncompressed");
    declared += s.size;
    if (n.back() == '/') {
      if (s.size != 0) return fail("directory entry \"" + n + "\" holds data");
      continue;
    }
    if (!names.insert(n).second) return fail("entry \"" + n + "\" twice");
    entries.push_back({i, n, s.size, (s.valid & ZIP_STAT_CRC) ? s.crc : 0});
  }
  if (entries.empty()) return fail("the archive is empty");

  std::string manifest;
  // Each entry is inflated, but only the manifest is kept in memory; its size is checked first
  // since checkData appends up to that much.
  for (auto& en : entries) {
    bool isManifest = en.name == kBundleManifest;
    if (isManifest && en.size > kMaxManifest) return fail("manifest too large");
    if (!checkData(z.get(), en.index, en.size, isManifest ? &manifest : nullptr))
      return fail("\"" + en.name + "\" is damaged (size or CRC does not match)");
  }
  if (!names.count(kBundleManifest)) return fail("no bundle manifest");

  // With exceptions off, broken JSON gives a discarded value, which is not an object and so fails
  // the next test.
  nlohmann::json j = nlohmann::json::parse(manifest, nullptr, false);
  if (!j.is_object() || !j.contains("bundle") || !j["bundle"].is_string() || !j.contains("files") ||
      !j["files"].is_array())
    return fail("the manifest is malformed");
  std::set<std::string> listed;
  for (auto& f : j["files"]) {
    if (!f.is_string() || !names.count(f.get<std::string>()))
      return fail("the manifest lists a file the archive lacks");
    listed.insert(f.get<std::string>());
  }
  if (listed.size() != names.size() - 1)
    return fail("the archive holds files its manifest does not list");
  name = j["bundle"].get<std::string>();
  for (auto& en : entries)
    if (en.name != kBundleManifest)
      out.push_back({en.name, static_cast<std::uint32_t>(en.size), en.crc});
  return std::make_unique<AssetBundle>();
}

// Writes `files` to `out` in that order, each deflated or stored as `packed` says. libzip writes a
// temporary file beside `out` and renames it into place on close, so readers see old or new.
bool packArchive(const fs::path& out, const std::vector<BundleFile>& files,
                 const std::vector<bool>& packed, std::string& why) {
  int err = 0;
  // Nothing reaches `out` until zip_close; ZIP_TRUNCATE makes libzip ignore what an existing file
  // holds, so indexes start at 0.
  Zip z(zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!z) {
    why = "cannot write " + out.string() + ": " + zipError(err);
    return false;
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    const BundleFile& f = files[k];
    // The source points into f.data without copying or owning it, so `files` must stay unchanged
    // until zip_close has read them.
    zip_source_t* src = zip_source_buffer(z.get(), f.data.data(), f.data.size(), 0);
    // Without an overwrite flag libzip refuses a name already added, which is how a duplicate in
    // `files` comes to fail.
    zip_int64_t i = src ? zip_file_add(z.get(), f.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      // zip_file_add takes over the source only when it succeeds.
      if (src) zip_source_free(src);
      why = "cannot add \"" + f.name + "\": " + zip_strerror(z.get());
      return false;
    }
    auto at = static_cast<zip_uint64_t>(i);
    // Fixed time stamps (1980-01-01 00:00) so that the same files give the same bytes.
    if (zip_set_file_compression(z.get(), at, packed[k] ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 packed[k] ? 9 : 0) != 0 ||
        zip_file_set_dostime(z.get(), at, 0, 0x21, 0) != 0) {
      why = "cannot add \"" + f.name + "\": " + zip_strerror(z.get());
      return false;
    }
  }
  // A successful zip_close frees the archive, so the pointer is released afterwards; a failed one
  // leaves it to ZipClose.
  if (zip_close(z.get()) != 0) {
    why = "cannot write " + out.string() + ": " + zip_strerror(z.get());
    return false;
  }
  (void)z.release();
  return true;
}

}  // namespace

std::unique_ptr<AssetBundle> AssetBundle::loadFromFile(const fs::path& file, std::string* why) {
  std::string reason, name;
  std::vector<BundleEntry> entries;
  std::error_code ec;
  std::unique_ptr<AssetBundle> b;
  if (!fs::exists(file, ec))
    reason = "no such file";
  else
    b = openBundle(file, reason, name, entries);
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
  std::uint64_t total = 0;
  for (auto& f : files) {
    if (!safeName(f.name) || f.name == kBundleManifest) {
      why = "bad entry name \"" + f.name + "\"";
      return false;
    }
    list.push_back(f.name);
    total += f.data.size();
  }
  if (total > kMaxBundleBytes) {
    why = "more than " + std::to_string(kMaxBundleBytes >> 20) + " MB, which no reader would open";
    return false;
  }
  std::vector<BundleFile> all;
  // The manifest goes first, so files[i] is all[i + 1] and archive entry i + 1.
  all.push_back({kBundleManifest, nlohmann::json{{"bundle", name}, {"files", list}}.dump(2)});
  all.insert(all.end(), files.begin(), files.end());

  std::error_code ec;
  if (!out.parent_path().empty()) fs::create_directories(out.parent_path(), ec);
  // Deflated first; entries that did not shrink are then stored instead.
  std::vector<bool> packed(all.size());
  // An empty entry cannot shrink, so it starts out stored and causes no second pass.
  for (std::size_t i = 0; i < all.size(); ++i) packed[i] = deflate && !all[i].data.empty();
  // At most two passes: the first finds which entries gain, the second writes with the corrected
  // choice. Entry i of the archive is all[i] because packArchive adds in order. An entry of 100
  // bytes that deflates to 100 or 105 is stored in the second pass; one that gives 99 stays
  // deflated.
  for (int pass = 0; pass < 2; ++pass) {
    if (!packArchive(out, all, packed, why)) return false;
    if (!deflate) break;
    int err = 0;
    Zip z(zip_open(out.c_str(), ZIP_RDONLY, &err));
    bool again = false;
    for (std::size_t i = 0; z && i < all.size(); ++i) {
      zip_stat_t st;
      if (packed[i] && zip_stat_index(z.get(), i, 0, &st) == 0 && st.comp_size >= st.size)
        packed[i] = false, again = true;
    }
    if (!again) break;
  }
  return true;
}

}  // namespace bc
