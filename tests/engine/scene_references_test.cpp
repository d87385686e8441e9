// SPDX-License-Identifier: GPL-3.0-or-later
// References by a plain name resolve when the name is unique, in fields and in button targets,
// and are refused with a clear error when it is not.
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

TEST(SceneReferences, UniqueNamesResolveDuplicatesAreRefused) {
  test::World w(addTarget);
  ASSERT_TRUE(w.load(R"({ "objects": [
    { "name": "a", "behaviours": [ { "class": "scenereftarget", "fields": { "other": "b" } } ] },
    { "name": "holder" },
    { "name": "b", "parent": "holder" },
    { "name": "press", "button": { "onClick": [ { "object": "a", "method": "hit" } ] } } ] })"));
  EXPECT_EQ(w.obj("a").find<Target>()->other, &w.obj("holder/b"));
  EXPECT_EQ(w.obj("press").button->onClick[0].target, &w.obj("a"));

  auto load = parseScene(w.registry, R"({ "objects": [
    { "name": "a", "behaviours": [ { "class": "scenereftarget", "fields": { "other": "b" } } ] },
    { "name": "b" }, { "name": "b" } ] })",
                         "dup", "");
  EXPECT_FALSE(load.ok());
  EXPECT_NE(load.errors().find("\"b\" names 2 objects"), std::string::npos) << load.errors();
}

}  // namespace
}  // namespace bc
