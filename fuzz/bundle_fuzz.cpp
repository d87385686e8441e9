// Any bytes as an asset bundle open as a checked bundle or not at all (with a reason), never a
// crash, a hang or an inflation past the size budget.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/bundle.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path file = [] {
    // In memory where there is a tmpfs: every input is written to a file first.
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "ballchain-fuzz-bundle-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) __builtin_trap();
    return fs::path(tmpl) / "bundlebuilder";
  }();
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string why;
  auto bundle = bc::AssetBundle::loadFromFile(file, &why);
  if (!bundle) {
    if (why.empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  for (const bc::BundleEntry& e : bundle->entries())
    if (e.name.empty() || e.name.front() == '/' || e.name.find("..") != std::string::npos)
      __builtin_trap();  // names were checked
  bundle->unload(true);
  return 0;
}
