#include "engine/registry.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bc {
namespace {

// A table-configured class: its row comes through the factory, there is no default.
class Configured : public Behaviour {
 public:
  explicit Configured(int row) : value(row) {}
  int value;
};

TEST(Registry, ClassWithoutDefaultConstructorIsBuiltByItsFactory) {
  test::World w([](Registry& r) {
    r.add<Configured>("configured7", [] {
       return std::make_unique<Configured>(7);
     }).field("value", &Configured::value);
    r.add<Configured>("configured9", [] {
       return std::make_unique<Configured>(9);
     }).field("value", &Configured::value);
  });
  ASSERT_TRUE(w.load(R"({"objects": [
      {"name": "a", "behaviours": [{"class": "configured7"}]},
      {"name": "b", "behaviours": [{"class": "configured9", "fields": {"value": 3}}]}]})"));
  EXPECT_EQ(w.behaviour<Configured>("a").value, 7);
  EXPECT_EQ(w.behaviour<Configured>("b").value, 3);  // level data overrides the row default
}

}  // namespace
}  // namespace bc
