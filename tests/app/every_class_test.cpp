// SPDX-License-Identifier: GPL-3.0-or-later
// Every behaviour class the game registers appears in some shipped scene: a class nobody places is
// dead code or a level that was never built. The failure names each class no scene uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/asset_paths.h"
#include "engine/scene_file.h"
#include "support/fixture.h"

namespace bc {
namespace {

namespace fs = std::filesystem;

TEST(EveryClass, EachRegisteredClassIsUsedByAShippedScene) {
  test::World w;
  const fs::path scenes = assets::scenes(test::assetsPath());
  const fs::path prefabs = assets::prefabs(test::assetsPath());
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(scenes))
    if (e.is_regular_file() && e.path().extension() == ".json" &&
        e.path() != assets::sceneTable(test::assetsPath()))
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 64u) << "the menu and 63 levels";

  std::set<std::string> used;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    SceneLoad load = loadSceneFile(w.registry, f, prefabs);
    ASSERT_TRUE(load.ok()) << load.errors();
    for (const ObjectDesc& o : load.scene->objects)
      for (const BehaviourDesc& b : o.behaviours) used.insert(b.cls->name);
  }

  std::vector<std::string> unused;
  for (const ClassInfo* c : w.registry.all())
    if (!used.count(c->name)) unused.push_back(c->name);
  std::string list;
  for (const auto& n : unused) list += "\n  " + n;
  EXPECT_TRUE(unused.empty()) << unused.size()
                              << " registered classes are used by no shipped scene:" << list;
}

}  // namespace
}  // namespace bc
