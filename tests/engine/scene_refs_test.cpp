// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "engine/scene_file.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

// Loads a small scene in which one behaviour's field names another object, and checks that the
// field ends up pointing at that object, which needs the class registered under its JSON names
// before the scene is parsed.
class Holder : public Behaviour {
 public:
  Object* target = nullptr;
};

void addHolder(Registry& r) {
  r.add<Holder>("holder").field("target", &Holder::target);
}

TEST(SceneRefs, ByUniqueNameByPathAndDuplicates) {
  struct Case {
    const char* ref;
    const char* resolvesTo;  // null: the scene must fail to load
  };
  // Two objects are named twin and none ghost, so these two must already fail in parseScene,
  // before a scene is loaded.
  const Case cases[] = {
      {"lamp", "lamp"},  {"box/lid", "box/lid"}, {"./child", "h/child"},
      {"twin", nullptr}, {"ghost", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    World w(addHolder);
    std::string json = std::string(R"({"objects": [
        {"name": "lamp"}, {"name": "twin"}, {"name": "twin"},
        {"name": "box", "children": [{"name": "lid"}]},
        {"name": "h", "children": [{"name": "child"}],
         "behaviours": [{"class": "holder", "fields": {"target": ")") +
                       c.ref + R"("}}]}]})";
    auto load = parseScene(w.registry, json, "refs", "");
    if (!c.resolvesTo) {
      EXPECT_FALSE(load.ok());
      continue;
    }
    ASSERT_TRUE(load.ok()) << load.errors();
    ASSERT_TRUE(w.game->loadSceneDesc(*load.scene, 1));
    // Compares addresses, since parsing yields only a description and the objects exist once
    // loadSceneDesc has run.
    EXPECT_EQ(w.obj("h").find<Holder>()->target, &w.obj(c.resolvesTo));
  }
}

}  // namespace
}  // namespace bc::test
