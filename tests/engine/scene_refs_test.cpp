// References by name in scene files resolve to the one object of that name.
#include <gtest/gtest.h>

#include "engine/scene_file.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

TEST(SceneRefs, UniqueNamesResolveAndDuplicatesAreErrors) {
  World w;
  // The prefab folder comes from the world's own options, and "refs" is only the name shown in
  // errors.
  auto parse = [&](const char* json) {
    return parseScene(w.registry, json, "refs", w.game->options().assetsDir / "scenes" / "prefabs");
  };
  const char* unique = R"({"objects": [
      {"name": "a", "button": {}, "behaviours": [{"class": "levelyonetimi",
                                                   "fields": {"buttonlarım": ["a", "b"]}}]},
      {"name": "b", "button": {}}]})";
  SceneLoad ok = parse(unique);
  ASSERT_TRUE(ok.ok()) << ok.errors();
  // References are stored as indexes into the scene's objects, in the order written: "a" is 0 and
  // refers to itself, "b" is 1.
  EXPECT_EQ(ok.scene->objects[0].behaviours[0].fields[0].refs, (std::vector<int>{0, 1}));

  // Both objects named "b" have an animator, so the refusal can only come from the shared name,
  // not from a part one of them lacks.
  const char* twice = R"({"objects": [
      {"name": "a", "behaviours": [{"class": "kirkyukle", "fields": {"anim": "b"}}]},
      {"name": "b", "animator": {}}, {"name": "b", "animator": {}}]})";
  SceneLoad dup = parse(twice);
  EXPECT_FALSE(dup.ok());
  EXPECT_NE(dup.errors().find("\"b\" names 2 objects"), std::string::npos) << dup.errors();
}

}  // namespace
}  // namespace bc::test
