// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a pointer script are refused with a line number or played, never a crash; what
// parses is played on level 1, whose buttons and launcher it reaches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/classes.h"
#include "engine/game.h"
#include "engine/runner.h"
#include "engine/scene_file.h"

namespace {
constexpr std::uint64_t kMaxFrames = 120;  // enough for a press, a drag and a shot
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bc::Registry* registry = [] {
    auto* r = new bc::Registry;
    bc::registerAllClasses(*r);
    return r;
  }();
  static bc::SceneDesc* level = [] {
    std::filesystem::path assets = BALLCHAIN_FUZZ_ASSETS;
    auto load =
        bc::loadSceneFile(*registry, assets / "scenes" / "01.json", assets / "scenes" / "prefabs");
    if (!load.ok()) __builtin_trap();
    return new bc::SceneDesc(std::move(*load.scene));
  }();
  std::string error;
  auto script = bc::parseScript(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!script) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();  // every refusal names its line
    return 0;
  }
  bc::GameOptions opts;
  opts.assetsDir = BALLCHAIN_FUZZ_ASSETS;
  bc::Game game(*registry, opts);
  game.loadSceneTable();
  if (!game.loadSceneDesc(*level, 1)) __builtin_trap();
  std::uint64_t last = script->empty() ? 0 : script->back().frame;
  bc::runFrames(game, *script, std::min(last + 2, kMaxFrames), 60);
  return 0;
}
