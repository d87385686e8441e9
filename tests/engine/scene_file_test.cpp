#include <gtest/gtest.h>

#include "engine/registry.h"
#include "support/fixture.h"

namespace bc {
namespace {

class Holder : public Behaviour {
 public:
  Object* target = nullptr;
};

TEST(SceneFile, ReferenceByUniqueNameResolves) {
  test::World w([](Registry& r) { r.add<Holder>("holder").field("target", &Holder::target); });
  ASSERT_TRUE(w.load(R"({"objects": [
      {"name": "a", "behaviours": [{"class": "holder", "fields": {"target": "b"}}]},
      {"name": "b"},
      {"name": "p"}, {"name": "c", "parent": "p"}]})"));
  EXPECT_EQ(w.behaviour<Holder>("a").target, &w.obj("b"));
}

}  // namespace
}  // namespace bc
