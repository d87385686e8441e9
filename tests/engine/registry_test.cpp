// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/registry.h"

#include <gtest/gtest.h>

#include "engine/scene_file.h"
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

// One field of every kind, two of them in storage the class computes.
class EveryKind : public Behaviour {
 public:
  int count = 1;
  float speed = 2;
  bool on = false;
  Object* target = nullptr;
  std::vector<Object*> targets;
  int slots[2] = {0, 0};
  Object* refSlots[2] = {nullptr, nullptr};
};

TEST(Registry, FieldsAreReadAndWrittenByTheirKind) {
  test::World w([](Registry& r) {
    r.add<EveryKind>("everykind")
        .field("count", &EveryKind::count)
        .field("speed", &EveryKind::speed)
        .field("on", &EveryKind::on)
        .field("target", &EveryKind::target, Needs::Line)
        .field("targets", &EveryKind::targets)
        .intAt("slot1", [](EveryKind& k) { return &k.slots[1]; })
        .refAt("ref1", [](EveryKind& k) { return &k.refSlots[1]; });
  });
  ASSERT_TRUE(w.load(R"({"objects": [
      {"name": "aim", "line": {}},
      {"name": "k", "behaviours": [{"class": "everykind", "fields": {"count": 5, "speed": 1.5,
          "on": true, "target": "aim", "targets": ["aim", null, "k"], "slot1": 8, "ref1": "k"}}]}]})"));
  auto& k = w.behaviour<EveryKind>("k");
  Object* aim = &w.obj("aim");
  EXPECT_EQ(k.count, 5);
  EXPECT_EQ(k.speed, 1.5f);
  EXPECT_TRUE(k.on);
  EXPECT_EQ(k.target, aim);
  EXPECT_EQ(k.targets, (std::vector<Object*>{aim, nullptr, &w.obj("k")}));
  EXPECT_EQ(k.slots[1], 8);
  EXPECT_EQ(k.refSlots[1], &w.obj("k"));

  const ClassInfo& c = k.classInfo();
  EXPECT_EQ(c.field("count")->get<int>(k), &k.count);
  EXPECT_EQ(c.field("count")->get<float>(k), nullptr) << "an integer is not a number field";
  EXPECT_EQ(c.field("slot1")->get<int>(k), &k.slots[1]);
  EXPECT_EQ(c.field("target")->get<Object*>(k), &k.target);
  EXPECT_EQ(c.field("targets")->get<Object*>(k), nullptr);
  EXPECT_TRUE(c.field("speed")->set(k, 4.0f));
  EXPECT_EQ(k.speed, 4.0f);
  EXPECT_FALSE(c.field("on")->set(k, 1)) << "an int does not go into a boolean";
  EXPECT_TRUE(k.on);
  // visit hands out the field as its own type.
  std::vector<std::string> kinds;
  for (auto& f : c.fields)
    kinds.push_back(f.visit(k, [](auto& slot) -> std::string {
      using V = std::remove_reference_t<decltype(slot)>;
      return toString(FieldKindOf<V>::value);
    }));
  EXPECT_EQ(kinds, (std::vector<std::string>{"integer", "number", "boolean", "object reference",
                                             "array of object references", "integer",
                                             "object reference"}));
}

TEST(Registry, AReferenceToAnObjectWithoutTheNeededPartIsRefused) {
  test::World w([](Registry& r) {
    r.add<EveryKind>("everykind").field("target", &EveryKind::target, Needs::Line);
  });
  auto load = parseScene(w.registry, R"({"objects": [
      {"name": "plain"},
      {"name": "k", "behaviours": [{"class": "everykind", "fields": {"target": "plain"}}]}]})",
                         "t.json", assets::prefabs(test::assetsPath()));
  ASSERT_FALSE(load.ok());
  EXPECT_NE(load.errors().find("\"target\" needs an object with a line, and \"plain\" has none"),
            std::string::npos)
      << load.errors();
}

}  // namespace
}  // namespace bc
