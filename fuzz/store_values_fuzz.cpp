// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes where the stored settings should be (a damaged file, another program's database) give
// a usable store: it opens, its values dump, and a value written is there when it is reopened.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/store_sqlite.h"
#include "scratch.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = fuzz::scratchDir();
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  fuzz::writeInput(dir / bc::kStoreFileName, data, size);
  std::vector<std::string> logs;
  auto count = [&logs](const std::string& line) { logs.push_back(line); };
  int next = 0;
  {
    auto store = bc::openStore(dir, count);
    nlohmann::json stored = nlohmann::json::object();
    for (auto& [k, v] : store->all()) {
      stored[k] = v;
      if (store->getInt(k, v ^ 1) != v || !store->has(k)) __builtin_trap();
    }
    // As `ballchain run --dump` writes them: keys from elsewhere need not be UTF-8.
    (void)stored.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // A value other than the stored one, which may be the largest an int holds.
    int level = store->getInt("gelinenLevel", 0);
    next = level < INT_MAX ? level + 1 : level - 1;
    store->setInt("gelinenLevel", next);
    if (store->getInt("gelinenLevel", 0) != next) __builtin_trap();
    // A raise to what is stored writes nothing; one past it is stored.
    if (store->raiseInt("gelinenLevel", next)) __builtin_trap();
    int tut = store->getInt("tut", 0);
    if (tut < INT_MAX && (!store->raiseInt("tut", tut + 1) || store->getInt("tut", 0) != tut + 1))
      __builtin_trap();
  }
  // Either the file was usable or it was kept aside for a fresh one; anything else (a schema of
  // another shape that refuses the write) keeps values in memory only, which is not checked here.
  bool onDisk = logs.empty() || (logs.size() == 1 && logs[0].find("kept as") != std::string::npos);
  if (!onDisk) return 0;
  std::size_t before = logs.size();
  auto again = bc::openStore(dir, count);
  if (logs.size() != before || again->getInt("gelinenLevel", 0) != next) __builtin_trap();
  return 0;
}
