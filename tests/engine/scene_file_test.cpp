// Scene files: what loads, and a clear error naming the place for everything that must not.
#include "engine/scene_file.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bc {
namespace {

class Holder : public Behaviour {
 public:
  Object* target = nullptr;
  Object* lr = nullptr;
  std::vector<Object*> list;
  int count = 0;
  float speed = 0;
  bool flag = false;
  void go() {}
};

void addHolder(Registry& r) {
  r.add<Holder>("Holder")
      .field("target", &Holder::target)
      .field("lr", &Holder::lr, Needs::Line)
      .field("list", &Holder::list)
      .field("count", &Holder::count)
      .field("speed", &Holder::speed)
      .field("flag", &Holder::flag)
      .method("go", &Holder::go);
}

SceneLoad parse(const test::World& w, std::string_view text) {
  return parseScene(w.registry, text, "t.json", test::assetsPath() + "/scenes/prefabs");
}

TEST(SceneFile, BadInputGivesAnErrorThatNamesThePlace) {
  struct Case {
    const char* text;
    const char* where;    // expected place (pointer or line:column)
    const char* message;  // part of the message
  };
  const Case cases[] = {
      {"{\"objects\": [ {\"name\": \"a\" ", "1:", "malformed JSON"},
      {R"({"objects": [ {"name": "a", "behaviours": [ {"class": "Nope"} ] } ]})",
       "/objects/0/behaviours/0/class", "unknown behaviour class \"Nope\""},
      {R"({"objects": [ {"name": "a", "behaviours": [ {"class": "Holder", "fields": {"cuont": 1}} ] } ]})",
       "/objects/0/behaviours/0/fields/cuont", "no public field \"cuont\""},
      {R"({"objects": [ {"name": "a", "behaviours": [ {"class": "Holder", "fields": {"count": 1.5}} ] } ]})",
       "/objects/0/behaviours/0/fields/count", "expected an integer"},
      {R"({"objects": [ {"name": "a", "behaviours": [ {"class": "Holder", "fields": {"flag": 1}} ] } ]})",
       "/objects/0/behaviours/0/fields/flag", "expected true or false"},
      {R"({"objects": [ {"name": "a", "behaviours": [ {"class": "Holder", "fields": {"target": "b"}} ] } ]})",
       "/objects/0/behaviours/0/fields/target", "no object named \"b\""},
      {R"({"objects": [ {"name": "b"}, {"name": "b"}, {"name": "a", "behaviours": [ {"class": "Holder", "fields": {"target": "b"}} ] } ]})",
       "/objects/2/behaviours/0/fields/target", "names 2 objects"},
      {R"({"objects": [ {"name": "b"}, {"name": "a", "behaviours": [ {"class": "Holder", "fields": {"lr": "b"}} ] } ]})",
       "/objects/1/behaviours/0/fields/lr", "needs an object with a line"},
      {R"({"objects": [ {"name": "a", "parent": "b"}, {"name": "b", "parent": "a"} ]})",
       "/objects/0/parent", "parent cycle"},
      {R"({"objects": [ {"name": "a", "position": [0, 1e999, 0]} ]})", "1:", "not finite"},
      {R"({"objects": [ {"name": "a", "position": [0, 1e38, 1e39]} ]})", "/objects/0/position/2",
       "not finite"},
      {R"({"objects": [ {"name": "a", "positon": [0, 0, 0]} ]})", "/objects/0/positon",
       "unknown key"},
      {R"({"objects": [ {"name": "a/b"} ]})", "/objects/0/name", "no '/'"},
      {"{\"objects\": [ {\"name\": \"\xff\xfe\"} ]}", "", "UTF-8"},
      {R"({"objects": [ {"use": "no-such-prefab", "name": "a"} ]})", "/objects/0/use", "not found"},
      {R"({"objects": [ {"use": "../secret", "name": "a"} ]})", "/objects/0/use", "plain name"},
      {R"({"objects": [ {"name": "a", "button": {"onClick": [{"object": ".", "method": "go"}]}} ]})",
       "/objects/0/button/onClick/0/method", "has a method \"go\""},
      {R"({"objects": {}})", "/objects", "expected an array"},
      // A key given twice is a mistake, not a choice of the last.
      {R"({"objects": [ {"name": "a"} ], "objects": []})", "/objects",
       "key \"objects\" is given twice in one object"},
      {R"({"objects": [ {"name": "a", "tag": "x", "name": "b"} ]})", "/objects/0/name",
       "given twice"},
      {R"({"objects": [ {"name": "a", "behaviours": [ {"class": "Holder", "fields": {"count": 1, "count": 2}} ] } ]})",
       "/objects/0/behaviours/0/fields/count", "given twice"},
      {R"({"objects": [ {"name": "a"}, {"name": "b", "position": [0, 0, 0], "children": [ {"name": "c"}, {"name": "d", "a/b": 1, "a/b": 2} ]} ]})",
       "/objects/1/children/1/a~1b: error: key \"a/b\" is given twice", "given twice"},
      // Malformed text later in the file is what the author has to mend first.
      {R"({"objects": [ {"name": "a", "name": "b"} ], )", "1:", "malformed JSON"},
  };
  test::World w(addHolder);
  for (const Case& c : cases) {
    SceneLoad load = parse(w, c.text);
    EXPECT_FALSE(load.ok()) << c.text;
    std::string all = load.errors();
    EXPECT_NE(all.find(c.message), std::string::npos) << c.text << "\n  got: " << all;
    EXPECT_NE(all.find(std::string("t.json: ") + c.where), std::string::npos)
        << c.text << "\n  got: " << all;
  }
}

TEST(SceneFile, AbsurdNestingIsRefusedWithoutCrashing) {
  test::World w(addHolder);
  std::string deep = "{\"objects\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  SceneLoad load = parse(w, deep);
  EXPECT_FALSE(load.ok());
  EXPECT_NE(load.errors().find("nesting deeper"), std::string::npos);
  // Objects nested as children beyond the limit.
  std::string objs = R"({"name": "leaf"})";
  for (int i = 0; i < kMaxObjectDepth + 2; ++i)
    objs = R"({"name": "n)" + std::to_string(i) + R"(", "children": [)" + objs + "]}";
  load = parse(w, "{\"objects\": [" + objs + "]}");
  EXPECT_FALSE(load.ok());
  EXPECT_NE(load.errors().find("nested deeper"), std::string::npos) << load.errors();
}

TEST(SceneFile, ReferencesByNamePathAndRelativeResolve) {
  test::World w(addHolder);
  ASSERT_TRUE(w.load(R"({ "objects": [
    { "name": "ball1", "children": [ { "name": "cube" },
        { "name": "aim", "line": {}, "behaviours": [ { "class": "Holder",
          "fields": { "target": "../cube", "lr": ".", "list": ["ball2/cube", null, "hud"] } } ] } ] },
    { "name": "ball2", "children": [ { "name": "cube" } ] },
    { "name": "hud" } ] })"));
  auto& h = w.behaviour<Holder>("ball1/aim");
  EXPECT_EQ(h.target, &w.obj("ball1/cube"));
  EXPECT_EQ(h.lr, &w.obj("ball1/aim"));
  ASSERT_EQ(h.list.size(), 3u);
  EXPECT_EQ(h.list[0], &w.obj("ball2/cube"));
  EXPECT_EQ(h.list[1], nullptr);
  EXPECT_EQ(h.list[2], &w.obj("hud"));
}

TEST(SceneFile, UnsetReferencesAreWarningsNotErrors) {
  test::World w(addHolder);
  SceneLoad load = parse(w, R"({"objects": [ {"name": "a", "behaviours": [
      {"class": "Holder", "fields": {"target": null, "count": 3}} ] } ]})");
  ASSERT_TRUE(load.ok()) << load.errors();
  ASSERT_EQ(load.diagnostics.size(), 1u);
  EXPECT_TRUE(load.diagnostics[0].warning);
  EXPECT_NE(load.diagnostics[0].message.find("target"), std::string::npos);
  EXPECT_NE(load.diagnostics[0].message.find("lr"), std::string::npos);
}

TEST(SceneFile, PrefabInstancesMergeOverridesAndKeepTheirOwnChildren) {
  test::World w(addHolder);
  // The prefab folder of the test scenes holds "pin": a body with a child "tip".
  auto load = parseScene(w.registry, R"({ "objects": [
      { "use": "pin", "name": "p1", "position": [1, 0, 0], "body": { "mass": 3 } },
      { "use": "pin", "name": "p2", "behaviours": [ { "class": "Holder", "fields": { "count": 7 } } ] } ] })",
                         "t.json", test::testScenePath("prefabs"));
  ASSERT_TRUE(load.ok()) << load.errors();
  const auto& objs = load.scene->objects;
  ASSERT_EQ(objs.size(), 4u);
  EXPECT_EQ(objs[0].name, "p1");
  EXPECT_EQ(objs[0].body->mass, 3);
  EXPECT_TRUE(objs[0].body->kinematic);  // kept from the prefab
  EXPECT_EQ(objs[1].name, "tip");
  EXPECT_EQ(objs[1].parent, 0);
  EXPECT_EQ(objs[3].parent, 2);
  ASSERT_EQ(objs[2].behaviours.size(), 1u);
  EXPECT_EQ(objs[2].behaviours[0].fields.size(), 1u);
  // The prefab's relative reference resolves inside each instance.
  ASSERT_EQ(objs[3].behaviours.size(), 1u);
  EXPECT_EQ(objs[3].behaviours[0].fields[0].refs, std::vector<int>{2});
}

TEST(SceneFile, EveryShippedSceneLoads) {
  test::World w;
  auto& table = w.game->sceneTable();
  ASSERT_FALSE(table.empty());
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].empty()) continue;
    auto load = loadSceneFile(w.registry, test::assetsPath() + "/scenes/" + table[i],
                              test::assetsPath() + "/scenes/prefabs");
    EXPECT_TRUE(load.ok()) << table[i] << ": " << load.errors();
  }
}

}  // namespace
}  // namespace bc
