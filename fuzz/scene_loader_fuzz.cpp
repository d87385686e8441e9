// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes given to the scene loader produce a scene or diagnostics, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/classes.h"
#include "engine/game.h"
#include "engine/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bc::Registry* registry = [] {
    auto* r = new bc::Registry;
    bc::registerAllClasses(*r);
    return r;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bc::SceneLoad load = bc::parseScene(*registry, text, "fuzz.json", BALLCHAIN_FUZZ_PREFABS);
  if (load.ok()) {
    // What loads must also instantiate and step.
    bc::Game game(*registry);
    game.loadSceneDesc(*load.scene, 1);
    for (int i = 0; i < 3; ++i) game.frame(1.0 / 60);
  }
  return 0;
}
