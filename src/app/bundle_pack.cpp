// SPDX-License-Identifier: GPL-3.0-or-later
// bundle_pack OUT NAME DIR: writes the asset bundle NAME holding every file under DIR (names
// relative to DIR, sorted, so the same files give the same bytes). A missing DIR gives a bundle
// with its manifest alone.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/bundle.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 4) {
    std::fprintf(stderr, "usage: bundle_pack OUT NAME DIR\n");
    return 2;
  }
  fs::path dir = argv[3];
  std::vector<bc::BundleFile> files;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      if (!in) {
        std::fprintf(stderr, "bundle_pack: cannot read %s\n", it->path().c_str());
        return 1;
      }
      files.push_back({fs::relative(it->path(), dir).generic_string(), ss.str()});
    }
    if (ec) {
      std::fprintf(stderr, "bundle_pack: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
    }
  }
  std::sort(files.begin(), files.end(),
            [](const bc::BundleFile& a, const bc::BundleFile& b) { return a.name < b.name; });
  std::string why;
  if (!bc::writeBundle(argv[1], argv[2], files, true, why)) {
    std::fprintf(stderr, "bundle_pack: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
