// SPDX-License-Identifier: GPL-3.0-or-later
// Scene files: what loads, and a clear error naming the place for everything that must not.
#include "engine/scene_file.h"

#include <gtest/gtest.h>

#include "engine/scene_stages.h"
#include "support/fixture.h"

namespace bc {
namespace {

// Target of the scene texts below, with a field for each kind of value they set. As registered, lr
// accepts only an object with a line, while target accepts any object.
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
  return parseScene(w.registry, text, "t.json", assets::prefabs(test::assetsPath()));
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
      {R"({"task": 3, "objects": []})", "/task", "expected"},
      {R"({"objects": [ {"name": "a", "animator": {"end": {"secs": 1}}} ]})",
       "/objects/0/animator/end/secs", "unknown key"},
      {R"({"objects": [ {"name": "a", "animator": {"end": {"seconds": -1}}} ]})",
       "/objects/0/animator/end/seconds", "must not be negative"},
      {R"({"objects": [ {"name": "a", "animator": {"end": [0, 1, 0]}} ]})",
       "/objects/0/animator/end", "expected {"},
      // Numbers out of a part key's declared range.
      {R"({"objects": [ {"name": "a", "shape": {"sphere": {}}, "body": {"mass": 0}} ]})",
       "/objects/0/body/mass", "mass must be above 0"},
      {R"({"objects": [ {"name": "a", "shape": {"sphere": {"radius": 0}}} ]})",
       "/objects/0/shape/sphere/radius", "radius must be above 0"},
      {R"({"objects": [ {"name": "a", "shape": {"box": {"size": [1, -1, 1]}}} ]})",
       "/objects/0/shape/box/size", "size must be at least 0"},
      {R"({"objects": [ {"name": "a", "camera": {"fov": 179}} ]})", "/objects/0/camera/fov",
       "field of view must lie between 1 and 179"},
      {R"({"objects": [ {"name": "a", "camera": {"near": 0}} ]})", "/objects/0/camera/near",
       "near must be above 0"},
      {R"({"objects": [ {"name": "a", "camera": {"near": 5, "far": 2}} ]})", "/objects/0/camera",
       "need 0 < near < far"},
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

// A NUL byte is not the end of the text: whatever follows the value is refused, NUL included.
TEST(SceneFile, NothingMayFollowTheValue) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* where;
  };
  const Case cases[] = {
      {"{\"objects\": []}\0garbage"s, "1:16"}, {"{\"objects\": []}\0"s, "1:16"},
      {"{\"objects\": []} \n\0 "s, "2:1"},     {"{\"objects\": []} x"s, "1:"},
      {"{\"objects\": []} {}"s, "1:"},
  };
  test::World w(addHolder);
  for (const Case& c : cases) {
    SceneLoad load = parse(w, c.text);
    EXPECT_FALSE(load.ok()) << c.text;
    EXPECT_NE(load.errors().find(std::string("t.json: ") + c.where), std::string::npos)
        << load.errors();
    EXPECT_NE(load.errors().find("malformed JSON"), std::string::npos) << load.errors();
  }
  EXPECT_TRUE(parse(w, "{\"objects\": []} \n\t\r ").ok());
}

TEST(SceneFile, AbsurdNestingIsRefusedWithoutCrashing) {
  test::World w(addHolder);
  // The brackets balance, so depth is the only thing wrong with them. Parsing that recursed once
  // per bracket with no limit could run out of stack here.
  std::string deep = "{\"objects\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  SceneLoad load = parse(w, deep);
  EXPECT_FALSE(load.ok());
  EXPECT_NE(load.errors().find("nesting deeper"), std::string::npos);
  // Objects nested as children beyond the limit.
  std::string objs = R"({"name": "leaf"})";
  // Each pass makes the text so far the only child of a new object, so the leaf ends up with
  // kMaxObjectDepth + 2 ancestors. The message expected differs from the one above: this text must
  // get through the JSON parser and be refused for the depth of its objects.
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
  // Two objects are called "cube", so the bare name would be refused as ambiguous. "../cube" goes
  // through the holder's parent ball1, "ball2/cube" starts from a top-level object, and "." is the
  // holder itself.
  auto& h = w.behaviour<Holder>("ball1/aim");
  EXPECT_EQ(h.target, &w.obj("ball1/cube"));
  EXPECT_EQ(h.lr, &w.obj("ball1/aim"));
  // The null keeps its place in the list, so "hud" stays at index 2. The size is asserted first
  // because the lines below index into it.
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
  // target is given as null and lr is left out; both count as unset, and one warning names them
  // together.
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
  // Objects are stored flat, each instance followed by its child: p1, tip, p2, tip. Parents are
  // indexes into this list, so the second tip has parent 2.
  const auto& objs = load.scene->objects;
  ASSERT_EQ(objs.size(), 4u);
  EXPECT_EQ(objs[0].name, "p1");
  // The instance gives only the mass; the rest of the body still comes from the prefab.
  EXPECT_EQ(objs[0].body->mass, 3);
  EXPECT_TRUE(objs[0].body->kinematic);  // kept from the prefab
  EXPECT_EQ(objs[1].name, "tip");
  EXPECT_EQ(objs[1].parent, 0);
  EXPECT_EQ(objs[3].parent, 2);
  ASSERT_EQ(objs[2].behaviours.size(), 1u);
  EXPECT_EQ(objs[2].behaviours[0].fields.size(), 1u);
  // The prefab's relative reference resolves inside each instance.
  ASSERT_EQ(objs[3].behaviours.size(), 1u);
  // refs holds indexes into the same list. The reference written once in the prefab leads to p2
  // here, not to p1 at index 0.
  EXPECT_EQ(objs[3].behaviours[0].fields[0].refs, std::vector<int>{2});
}

// Instances are read through the prefabs they lie over; every value read must be the one merging
// the instance into a copy of its prefabs gives (Entry::value builds that whole merge).
TEST(SceneFile, PrefabLayersReadAsTheWholeMergeWould) {
  // "post" uses "pin" in turn; the instance overrides nested objects, merges behaviours by class
  // and children by name (one of them naming a prefab of its own), and adds two of one name.
  std::string text = R"([
      { "use": "post", "name": "a", "render": { "color": "#445566" }, "body": { "mass": 2 },
        "shape": { "capsule": { "height": 3 } },
        "behaviours": [ { "class": "Holder", "fields": { "count": 2 } }, { "class": "Other" },
                        { "class": "Other", "enabled": false } ],
        "children": [ { "name": "tip", "use": "pin", "render": { "visible": false } },
                      { "name": "cap", "children": [ { "name": "tip", "tag": "deep" } ] },
                      { "name": "extra" }, { "name": "extra", "tag": "x" } ] },
      { "use": "post", "name": "b", "shape": 3, "children": { "not": "a list" } },
      { "name": "plain", "children": [ { "use": "post", "name": "inner" } ] },
      { "use": "rack", "name": "c", "children": [ { "name": "right", "tag": "t" }, { "name": "mid" } ] } ])";
  JsonReader reader("t.json");
  JsonDocument objects;
  ASSERT_TRUE(reader.parse(text, objects));
  // Declared before raws, whose elements point to entries, so it is destroyed after them.
  EntryStore store;
  std::vector<RawObject> raws =
      expandObjects(reader, objects.root, test::testScenePath("prefabs"), store);
  // a, tip, cap, cap/tip, extra; b; plain, inner, tip, cap, cap/tip; c, left, right, mid.
  ASSERT_EQ(raws.size(), 15u);
  // For each object, how many of its direct children the loop has met so far, which is the index
  // of the next one in the parent's merged "children".
  std::vector<std::size_t> childrenSeen(raws.size(), 0);
  for (std::size_t i = 0; i < raws.size(); ++i) {
    const Entry& e = *raws[i].entry;
    // value() gives the merged object to compare against; keys() and find() are the reads under
    // test.
    const JsonValue& whole = e.value();
    SCOPED_TRACE(raws[i].where);
    std::vector<std::string_view> keys;
    for (const JsonMember& m : whole.members()) keys.push_back(m.key);
    // Comparing vectors checks the order of the keys too, not just which ones are there.
    EXPECT_EQ(e.keys(), keys);
    for (const JsonMember& m : whole.members()) {
      ASSERT_NE(e.find(m.key), nullptr) << m.key;
      EXPECT_TRUE(*e.find(m.key) == m.value) << m.key;
    }
    EXPECT_EQ(e.find("nothing"), nullptr);
    // Each nested object is the whole merge's own child at its place (merged in turn with a
    // prefab it names).
    if (int p = raws[i].parent; p >= 0) {
      const JsonValue& siblings = *raws[std::size_t(p)].entry->value().find("children");
      ASSERT_LT(childrenSeen[std::size_t(p)], siblings.size());
      // Takes the next sibling and moves the parent's count on. This relies on children coming in
      // the order of the merged list; cap/tip, which comes between cap and extra, counts for cap
      // and leaves the count of "a" alone.
      const JsonValue& sibling = siblings[childrenSeen[std::size_t(p)]++];
      // A child naming a prefab gains more from it than its parent's merge shows, so the two need
      // not be equal. The key checks above still cover it.
      if (!sibling.contains("use")) {
        EXPECT_TRUE(whole == sibling);
      }
    }
  }
  // What "b" gets wrong is still found where it was written.
  std::string errors;
  // The text is a bare array, yet places are reported as under /objects; "b" is its element 1.
  for (auto& d : reader.takeDiagnostics()) errors += d.str() + "\n";
  EXPECT_NE(errors.find("t.json: /objects/1/children: error: expected an array of objects"),
            std::string::npos)
      << errors;
}

TEST(SceneFile, EveryShippedSceneLoads) {
  test::World w;
  auto& table = w.game->sceneTable();
  ASSERT_FALSE(table.empty());
  int tasks = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].empty()) continue;
    auto load = loadSceneFile(w.registry, test::assetsPath() + "/scenes/" + table[i],
                              assets::prefabs(test::assetsPath()));
    EXPECT_TRUE(load.ok()) << table[i] << ": " << load.errors();
    // A level's card shows its task on one or two lines of a phone's screen.
    if (load.ok() && !load.scene->task.empty()) {
      ++tasks;
      EXPECT_LE(load.scene->task.size(), 80u) << table[i] << ": " << load.scene->task;
    }
  }
  EXPECT_GE(tasks, 40);
}

// A scene's task is the level's one line for the player; the scene being loaded carries it.
TEST(SceneFile, TheTaskIsKeptWithTheLoadedScene) {
  test::World w;
  ASSERT_TRUE(w.load(R"({"task": "Hit the board.", "objects": [ {"name": "a"} ]})"));
  EXPECT_EQ(w.game->scene()->task(), "Hit the board.");
  ASSERT_TRUE(w.load(R"({"objects": [ {"name": "a"} ]})"));
  EXPECT_EQ(w.game->scene()->task(), "");
}

}  // namespace
}  // namespace bc
