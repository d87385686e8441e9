// SPDX-License-Identifier: GPL-3.0-or-later
// A reference field can name an object that has every part the class needs and still be the wrong
// one: a chain board's ball field naming the basket, a goal floor's win object naming a ledge. The
// level then loads and can never be won, so such a field is warned about at its place, and play
// logs the warning once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/roster.h"
#include "engine/scene_file.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The fields a load holds to what they must name.
bool kindChecked(const FieldInfo& f) {
  return !f.oneOf.empty() || f.wantsButton;
}

// Warnings of a wrong kind of object at `place`, or at any place ending in `tail` (a child merged
// into a prefab's is placed among the prefab's children).
int wrongKindWarnings(const SceneLoad& load, const std::string& place, const std::string& tail) {
  int n = 0;
  for (const Diagnostic& d : load.diagnostics) {
    bool at =
        d.where == place || (d.where.size() >= tail.size() &&
                             d.where.compare(d.where.size() - tail.size(), tail.size(), tail) == 0);
    n += d.warning && d.inPlay && at && d.message.find("should name") != std::string::npos;
  }
  return n;
}

// Every field of that kind that a shipped level sets, pointed in turn at "camera" (which has no
// button and is no ball): each retargeting must be warned about at its place and nothing else
// changes; the level as shipped gives no such warning.
TEST(ReferenceKinds, EveryRetargetedBallOrWinFieldOfTheShippedLevelsIsWarnedAtItsPlace) {
  World w;
  const fs::path scenes = fs::path(assetsPath()) / "scenes";
  int retargeted = 0, levels = 0;
  for (const auto& entry : fs::directory_iterator(scenes)) {
    const fs::path file = entry.path();
    if (file.extension() != ".json" || file.filename() == "index.json") continue;
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const json level = json::parse(text.str());
    SceneLoad shipped = parseScene(w.registry, level.dump(), "level.json", scenes / "prefabs");
    ASSERT_TRUE(shipped.ok()) << shipped.errors();
    for (const Diagnostic& d : shipped.diagnostics)
      EXPECT_EQ(d.message.find("should name"), std::string::npos) << d.str();
    ++levels;

    // Objects at the top and their children, by JSON pointer.
    std::vector<json::json_pointer> objects;
    std::function<void(const json&, const json::json_pointer&)> walk = [&](const json& list,
                                                                           const auto& at) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        auto here = at / i;
        objects.push_back(here);
        if (list[i].contains("children")) walk(list[i]["children"], here / "children");
      }
    };
    walk(level["objects"], json::json_pointer("/objects"));
    for (const auto& o : objects) {
      const json& obj = level[o];
      if (!obj.contains("behaviours")) continue;
      for (std::size_t j = 0; j < obj["behaviours"].size(); ++j) {
        const json& b = obj["behaviours"][j];
        const ClassInfo* cls =
            b.contains("class") ? w.registry.find(b["class"].get<std::string>()) : nullptr;
        if (!cls || !b.contains("fields")) continue;
        for (auto& [name, value] : b["fields"].items()) {
          const FieldInfo* f = cls->field(name);
          if (!f || !kindChecked(*f) || !value.is_string()) continue;
          const auto fieldAt = o / "behaviours" / j / "fields" / name;
          SCOPED_TRACE(fieldAt.to_string());
          json changed = level;
          changed[fieldAt] = "camera";
          SceneLoad load = parseScene(w.registry, changed.dump(), "level.json", scenes / "prefabs");
          ASSERT_TRUE(load.ok()) << load.errors();
          const std::string tail = o.parent_pointer().to_string().ends_with("/children")
                                       ? "/behaviours/" + std::to_string(j) + "/fields/" + name
                                       : fieldAt.to_string();
          EXPECT_EQ(wrongKindWarnings(load, fieldAt.to_string(), tail), 1);
          EXPECT_EQ(load.diagnostics.size(), shipped.diagnostics.size() + 1);
          ++retargeted;
        }
      }
    }
  }
  RecordProperty("retargeted", retargeted);
  EXPECT_GE(levels, 30);
  // Every level has a win object and every board its balls.
  EXPECT_GE(retargeted, 2 * levels);
}

// Small scenes, one wrong field each: what `check` says at the place, and what play logs.
TEST(ReferenceKinds, AWrongBallOrWinObjectIsWarnedByCheckAndLoggedOnceInPlay) {
  struct Case {
    const char* what;
    const char* cls;
    const char* field;
    const char* names;
    const char* warning;
  };
  const Case cases[] = {
      {"a chain board's ball naming the basket", "uctopcagirma", "ikincitop", "basket",
       "\"ikincitop\" should name a ball of the roster, and \"basket\" is none"},
      {"a goal floor's win object without a button", "zemincallballone", "nextlevbut", "basket",
       "\"nextlevbut\" should name an object with a button, and \"basket\" has none"},
      {"a goal floor's win object naming a ball", "zemincallballone", "nextlevbut", "birincitop",
       "\"nextlevbut\" should name an object with a button, and \"birincitop\" has none"},
      {"the extra ball's button naming another object", "lastlevel24butonkapat", "artibir",
       "ikincitop", "\"artibir\" should name the extra ball, and \"ikincitop\" is none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json scene = {{"objects",
                   {{{"name", "birincitop"}, {"tag", "toplar"}},
                    {{"name", "ikincitop"}, {"tag", "toplar"}},
                    {{"name", "basket"},
                     {"behaviours", {{{"class", c.cls}, {"fields", {{c.field, c.names}}}}}}}}}};
    World w;
    SceneLoad load = parseScene(w.registry, scene.dump(), "wrong.json", ".");
    ASSERT_TRUE(load.ok()) << load.errors();
    const std::string place = std::string("/objects/2/behaviours/0/fields/") + c.field;
    EXPECT_EQ(wrongKindWarnings(load, place, place), 1);
    std::string line = "wrong.json: " + place + ": warning: " + c.warning;
    int said = 0;
    for (const Diagnostic& d : load.diagnostics) said += d.str() == line;
    EXPECT_EQ(said, 1) << line;

    ASSERT_TRUE(w.load(scene.dump()));
    w.frames(30);
    int logged = 0;
    for (const std::string& l : w.logs) logged += l.find(c.warning) != std::string::npos;
    EXPECT_EQ(logged, 1);
  }
}

}  // namespace
}  // namespace bc::test
