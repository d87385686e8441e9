// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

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
  // One C++ class stands under two names, each with its own factory and its own field list.
  test::World w([](Registry& r) {
    r.add<Configured>("configured7", [] {
       return std::make_unique<Configured>(7);
     }).field("value", &Configured::value);
    r.add<Configured>("configured9", [] {
       return std::make_unique<Configured>(9);
     }).field("value", &Configured::value);
  });
  // Level fields are written after the factory has run, so "a" keeps its 7 while the 9 of "b"
  // gives way to 3.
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
  // A pointer to member can't name one element of an array, so these two are registered through
  // functions that return the element's address.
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
  // "aim" carries a line because "target" is registered with Needs::Line. The null inside
  // "targets" has to keep its place in the list, and "k" may refer to itself.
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
  // get hands back the address of the field inside this very object, or null when the type asked
  // for is not the field's kind.
  EXPECT_EQ(c.field("count")->get<int>(k), &k.count);
  EXPECT_EQ(c.field("count")->get<float>(k), nullptr) << "an integer is not a number field";
  EXPECT_EQ(c.field("slot1")->get<int>(k), &k.slots[1]);
  EXPECT_EQ(c.field("target")->get<Object*>(k), &k.target);
  // An array of references does not pass for a single reference.
  EXPECT_EQ(c.field("targets")->get<Object*>(k), nullptr);
  EXPECT_TRUE(c.field("speed")->set(k, 4.0f));
  EXPECT_EQ(k.speed, 4.0f);
  EXPECT_FALSE(c.field("on")->set(k, 1)) << "an int does not go into a boolean";
  EXPECT_TRUE(k.on);
  // visit hands out the field as its own type.
  std::vector<std::string> kinds;
  // The fields come in the order they were registered, and the expected list below relies on it.
  // The two computed slots show up as plain integer and object reference, no different from direct
  // members.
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
  // Parsed without loading into the world, so that the error text can be examined.
  auto load = parseScene(w.registry, R"({"objects": [
      {"name": "plain"},
      {"name": "k", "behaviours": [{"class": "everykind", "fields": {"target": "plain"}}]}]})",
                         "t.json", assets::prefabs(test::assetsPath()));
  ASSERT_FALSE(load.ok());
  EXPECT_NE(load.errors().find("\"target\" needs an object with a line, and \"plain\" has none"),
            std::string::npos)
      << load.errors();
}

// A family configured from a table, as the game's are; counts the classes it builds.
struct RowSpec {
  std::string_view name;
  int value;
};
// Static storage: the rows are still there when a class is configured, which happens well after
// registerTableRows has returned.
constexpr RowSpec kRows[] = {{"row0", 10}, {"row1", 11}, {"row2", 12}};
// Atomic because lookups on several threads may run the configuring function. The tests share it,
// so each one that counts sets it to 0 first.
std::atomic<int> configured{0};

void registerTableRows(Registry& r) {
  // The first function runs when a class is built, not when the table is registered; the second
  // runs for each instance made.
  registerRows<Configured>(
      r, kRows,
      [](ClassBuilder<Configured>& c, const RowSpec& row, std::size_t i) {
        ++configured;
        c.field("value", &Configured::value);
        // Only the middle row gets the extra field, "row1only", which shows that the index and the
        // row passed in belong together.
        if (i == 1) c.field(std::string(row.name) + "only", &Configured::value);
      },
      [](const RowSpec& row, std::size_t) { return std::make_unique<Configured>(row.value); });
}

TEST(Registry, TableClassesAreBuiltWhenFirstFoundAndOnceOnly) {
  configured = 0;
  Registry r;
  registerTableRows(r);
  r.add<EveryKind>("everykind");
  EXPECT_EQ(configured, 0) << "registering a table builds none of its classes";
  const ClassInfo* one = r.find("row1");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(configured, 1);
  EXPECT_EQ(r.find("row1"), one) << "found again, the same class";
  EXPECT_EQ(configured, 1);
  EXPECT_EQ(one->name, "row1");
  EXPECT_NE(one->field("row1only"), nullptr) << "configured from its own row";
  // The instance lives until the end of this statement, long enough for its value to be read.
  EXPECT_EQ(static_cast<Configured&>(*one->make()).value, 11);
  EXPECT_EQ(r.find("row3"), nullptr);
  // "row" begins every name in the table but equals none, so a prefix must not match.
  EXPECT_EQ(r.find("row"), nullptr);

  // Every class, in name order, the table's among them.
  std::vector<std::string> names;
  // Listing everything builds the classes not yet looked up, row0 and row2, which takes the count
  // from 1 to 3.
  for (const ClassInfo* c : r.all()) names.push_back(c->name);
  EXPECT_EQ(names, (std::vector<std::string>{"everykind", "row0", "row1", "row2"}));
  EXPECT_EQ(configured, 3);
  // Building the others must not move a class already handed out, since callers hold on to the
  // pointer.
  EXPECT_EQ(r.find("row1"), one);
  EXPECT_EQ(r.find("row2")->field("row2only"), nullptr);
}

TEST(Registry, ATableNameGivenTwiceIsRefusedAtRegistration) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*registerBoth)(Registry&);
  };
  const Case cases[] = {
      {"a table over a class",
       [](Registry& r) {
         // Clashes with the last row, so comparing the first name alone would not find it.
         r.add<EveryKind>("row2");
         registerTableRows(r);
       }},
      {"a class over a table",
       [](Registry& r) {
         // None of the table's classes is built at this point; the clash has to be found from the
         // names alone.
         registerTableRows(r);
         r.add<EveryKind>("row0");
       }},
      {"a table twice",
       [](Registry& r) {
         registerTableRows(r);
         registerTableRows(r);
       }},
  };
  for (const Case& c : cases) {
    // A fresh registry for each case, so names left by a registration that threw can't cause the
    // next throw.
    Registry r;
    EXPECT_THROW(c.registerBoth(r), std::logic_error) << c.what;
  }
}

// One registry serves many games on many threads: a class they all find at once is built once,
// and each sees it whole.
TEST(Registry, AClassFoundOnManyThreadsAtOnceIsBuiltOnce) {
  configured = 0;
  Registry r;
  registerTableRows(r);
  // Holds the threads back until all are started, so that their lookups overlap as far as
  // possible.
  std::atomic<bool> go{false};
  // Sized before the threads start and not resized after: each thread writes only its own element,
  // which needs no lock.
  std::vector<const ClassInfo*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      seen[t] = r.find("row0");
    });
  go = true;
  // Joining makes the threads' writes visible here, so the results may be read only after it.
  for (auto& t : threads) t.join();
  EXPECT_EQ(configured, 1);
  for (const ClassInfo* c : seen) {
    ASSERT_EQ(c, seen[0]);
    // The field is added after the counter goes up, so a class handed out while still being
    // configured could lack it.
    EXPECT_NE(c->field("value"), nullptr);
  }
}

}  // namespace
}  // namespace bc
