// SPDX-License-Identifier: GPL-3.0-or-later
// References resolve by a unique plain name (wherever the object sits), by path and relative to
// the holder, in fields and in button targets; a name that several objects share, or none, is
// refused with a clear error.
#include <gtest/gtest.h>

#include "engine/scene_file.h"
#include "support/fixture.h"

namespace bc {
namespace {

struct Target : Behaviour {
  Object* other = nullptr;
  void hit() {}
};

void addTarget(Registry& r) {
  r.add<Target>("scenereftarget").field("other", &Target::other).method("hit", &Target::hit);
}

TEST(SceneReferences, ByUniqueNameByPathRelativeAndDuplicates) {
  struct Case {
    const char* ref;
    const char* resolvesTo;  // null: the scene must fail to load, saying `error`
    const char* error;
  };
  const Case cases[] = {
      {"lamp", "lamp", nullptr},
      {"box/lid", "box/lid", nullptr},
      {"./child", "h/child", nullptr},
      // A unique plain name finds an object under another, a parent given by name included.
      {"lid", "box/lid", nullptr},
      {"b", "holder/b", nullptr},
      {"twin", nullptr, "\"twin\" names 2 objects"},
      {"ghost", nullptr, "no object named \"ghost\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    test::World w(addTarget);
    std::string json = std::string(R"({"objects": [
        {"name": "lamp"}, {"name": "twin"}, {"name": "twin"},
        {"name": "box", "children": [{"name": "lid"}]},
        {"name": "holder"}, {"name": "b", "parent": "holder"},
        {"name": "press", "button": {"onClick": [{"object": "h", "method": "hit"}]}},
        {"name": "h", "children": [{"name": "child"}],
         "behaviours": [{"class": "scenereftarget", "fields": {"other": ")") +
                       c.ref + R"("}}]}]})";
    auto load = parseScene(w.registry, json, "refs", "");
    if (!c.resolvesTo) {
      EXPECT_FALSE(load.ok());
      EXPECT_NE(load.errors().find(c.error), std::string::npos) << load.errors();
      continue;
    }
    ASSERT_TRUE(load.ok()) << load.errors();
    ASSERT_TRUE(w.game->loadSceneDesc(*load.scene, 1));
    EXPECT_EQ(w.obj("h").find<Target>()->other, &w.obj(c.resolvesTo));
    EXPECT_EQ(w.obj("press").button->onClick[0].target, &w.obj("h"));
  }
}

}  // namespace
}  // namespace bc
