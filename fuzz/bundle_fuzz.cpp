// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an asset bundle open as a checked bundle or not at all (with a reason), never a
// crash, a hang or an inflation past the size budget.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/bundle.h"
#include "scratch.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path file = fuzz::scratchDir() / "bundlebuilder";
  fuzz::writeInput(file, data, size);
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
