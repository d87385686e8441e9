// SPDX-License-Identifier: GPL-3.0-or-later
// Level packs: the manifest and every level are checked, with each problem named by file and
// place; a pack that checks plays as build indexes 1..N with its stored keys apart from the game's.
#include <gtest/gtest.h>

#include "engine/pack_loader.h"
#include "engine/scene.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

// Records its level as a win would, and what the store held when it started.
class PackProbe : public Behaviour {
 public:
  // Reads before it writes, so seen keeps what the store held before this level recorded itself.
  // Swapping the two lines would make seen include the level's own record.
  void start() override {
    seen = game().getInt("gelinenLevel", 0);
    game().raiseInt("gelinenLevel", kayit);
  }
  // The -1 tells a probe whose start() has not run from one that found no record, which reads as
  // 0.
  int kayit = 0, seen = -1;
};

// Registering kayit as a field lets the level JSON set it. The same function fills a bare Registry
// and is handed to World, so checking and playing know the same class.
void addProbe(Registry& r) {
  r.add<PackProbe>("packprobe").field("kayit", &PackProbe::kayit).field("seen", &PackProbe::seen);
}

// One object, "p", carrying the probe; kayit is spliced in as a bare number, so level(2) ends in
// "kayit": 2 and the closing brackets.
std::string level(int kayit) {
  return R"({"objects": [{"name": "p", "behaviours": [{"class": "packprobe", "fields": {"kayit": )" +
         std::to_string(kayit) + "}}]}]}";
}

fs::path prefabs() {
  return fs::path(assetsPath()) / "scenes" / "prefabs";
}

// Writes l1.json up to l<levels>.json, each recording one more than its own index: l1 records 2,
// l2 records 3. The manifest is not compared with these files, so a test can name a level that was
// not written.
void writePack(const fs::path& dir, const std::string& manifest, int levels = 2) {
  fs::create_directories(dir);
  writeBytes(dir / "pack.json", manifest);
  for (int i = 1; i <= levels; ++i)
    writeBytes(dir / ("l" + std::to_string(i) + ".json"), level(i + 1));
}

constexpr const char* kGood =
    R"({"title": "Two", "author": "Someone", "levels": ["l1.json", "l2.json"]})";

TEST(LevelPack, AGoodPackReadsItsManifestAndChecks) {
  TempDir t;
  writePack(t / "two", kGood);
  Registry r;
  addProbe(r);
  LevelPack p = readPack(r, t / "two", prefabs());
  ASSERT_TRUE(p.ok()) << p.error();
  // The id comes from the folder and the title from the manifest; they differ in case here, so
  // mixing them up would fail.
  EXPECT_EQ(p.id, "two");
  EXPECT_EQ(p.title, "Two");
  EXPECT_EQ(p.author, "Someone");
  EXPECT_EQ(p.levels, (std::vector<std::string>{"l1.json", "l2.json"}));
  EXPECT_EQ(p.keyPrefix(), "pack/two/");
  // levelFile counts from 1 like build indexes, so 2 gives the second entry of levels. Both 0 and
  // 3 lie outside a two-level pack and give an empty path.
  EXPECT_EQ(p.levelFile(2), t / "two" / "l2.json");
  EXPECT_TRUE(p.levelFile(0).empty());
  EXPECT_TRUE(p.levelFile(3).empty());
}

TEST(LevelPack, EveryProblemIsNamedByFileAndPlace) {
  // Builds 64 entries, one over the limit of 63. They all name l1.json, which exists, so the count
  // is what fails.
  std::string many = R"({"title": "Many", "levels": [)";
  for (int i = 0; i < kMaxPackLevels + 1; ++i) many += std::string(i ? "," : "") + "\"l1.json\"";
  many += "]}";
  // For malformed JSON, where is line:column: that text has 15 characters, so 1:16 is just past
  // its end. For faults inside parsed JSON it is a path such as /levels/0, counted from 0.
  struct Case {
    const char* what;
    std::string manifest;
    std::string file;  // relative to the pack folder
    std::string where, message;
  } cases[] = {
      {"malformed JSON", R"({"title": "x", )", "pack.json", "1:16", ""},
      {"no title", R"({"levels": ["l1.json"]})", "pack.json", "/title", "needs a \"title\""},
      {"an empty title", R"({"title": "", "levels": ["l1.json"]})", "pack.json", "/title", "empty"},
      {"no levels", R"({"title": "x"})", "pack.json", "/levels", "expected an array"},
      {"no level at all", R"({"title": "x", "levels": []})", "pack.json", "/levels",
       "at least one"},
      {"too many levels", many, "pack.json", "/levels", "more than 63 levels"},
      {"a level that is no text", R"({"title": "x", "levels": [3]})", "pack.json", "/levels/0", ""},
      {"a level outside", R"({"title": "x", "levels": ["../l1.json"]})", "pack.json", "/levels/0",
       "outside the pack's folder"},
      {"an absolute level", R"({"title": "x", "levels": ["/etc/passwd"]})", "pack.json",
       "/levels/0", "outside the pack's folder"},
      {"an unknown key", R"({"title": "x", "levels": ["l1.json"], "colour": 1})", "pack.json",
       "/colour", "unknown"},
      {"a missing level", R"({"title": "x", "levels": ["nope.json"]})", "nope.json", "", ""},
      {"a level that does not check", R"({"title": "x", "levels": ["bad.json"]})", "bad.json",
       "/objects/0/behaviours/0/class", "nosuchclass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    // Just l1.json is written, which leaves nope.json missing.
    writePack(t / "p", c.manifest, 1);
    writeBytes(t / "p" / "bad.json",
               R"({"objects": [{"name": "x", "behaviours": [{"class": "nosuchclass"}]}]})");
    Registry r;
    addProbe(r);
    LevelPack p = readPack(r, t / "p", prefabs());
    // Must be an ASSERT, since front() on an empty list is undefined.
    ASSERT_FALSE(p.ok());
    const Diagnostic& d = p.problems.front();
    EXPECT_EQ(d.file, (t / "p" / c.file).string());
    EXPECT_EQ(d.where, c.where);
    EXPECT_NE(d.message.find(c.message), std::string::npos) << d.message;
    EXPECT_FALSE(d.warning);
    EXPECT_NE(p.error().find(d.message), std::string::npos);
  }
}

TEST(LevelPack, PacksAreFoundByFolderAndABrokenOneIsListedWithItsError) {
  TempDir t;
  // Written before a-broken, yet expected after it below: the result follows folder names, not
  // creation order.
  writePack(t / "levels" / "b-good", kGood);
  writePack(t / "levels" / "a-broken", R"({"title": "Broken", "levels": ["l9.json"]})");
  // A folder without a manifest still counts as a pack, listed with an error that names pack.json.
  fs::create_directories(t / "levels" / "c-empty");
  writeBytes(t / "levels" / "stray.json", "{}");  // a file beside the packs is no pack
  Registry r;
  addProbe(r);
  auto packs = findPacks(r, t / "levels", prefabs());
  ASSERT_EQ(packs.size(), 3u);
  EXPECT_EQ(packs[0].id, "a-broken");
  EXPECT_NE(packs[0].error().find("l9.json"), std::string::npos) << packs[0].error();
  EXPECT_EQ(packs[1].id, "b-good");
  EXPECT_TRUE(packs[1].ok()) << packs[1].error();
  EXPECT_EQ(packs[2].id, "c-empty");
  EXPECT_NE(packs[2].error().find("pack.json"), std::string::npos) << packs[2].error();
  EXPECT_TRUE(findPacks(r, t / "no-such-folder", prefabs()).empty());
}

TEST(LevelPack, APackPlaysItsLevelsWithItsProgressApartFromTheGames) {
  TempDir t;
  writePack(t / "two", kGood);
  World w(addProbe);
  // Above both records the pack will write (2 and 3), so a leak between the keys would show up as
  // seen being 7.
  w.store.setInt("gelinenLevel", 7);  // the game's own progress
  auto pack = std::make_shared<LevelPack>(readPack(w.registry, t / "two", prefabs()));
  ASSERT_TRUE(pack->ok()) << pack->error();
  // Comes before loadScene so that index 1 means the pack's first level.
  w.game->playPack(pack);
  ASSERT_TRUE(w.game->loadScene(1));
  w.frames(1);
  EXPECT_EQ(w.game->scene()->file(), (t / "two" / "l1.json").string());
  // The pack's level sees the pack's record, not the game's, and writes its own.
  EXPECT_EQ(w.behaviour<PackProbe>("p").seen, 0);
  // The test reads the store by full key, while the probe goes through the game, which adds the
  // pack's prefix.
  EXPECT_EQ(w.store.getInt("pack/two/gelinenLevel", 0), 2);
  EXPECT_EQ(w.store.getInt("gelinenLevel", 0), 7);
  // A request by build index stays in the pack.
  w.game->requestScene(2);
  // Unlike loadScene, a request is carried out while frames run.
  w.frames(2);
  EXPECT_EQ(w.game->scene()->file(), (t / "two" / "l2.json").string());
  // This is the 2 that l1 recorded, so progress carries from one level of the pack to the next.
  EXPECT_EQ(w.behaviour<PackProbe>("p").seen, 2);
  EXPECT_EQ(w.store.getInt("pack/two/gelinenLevel", 0), 3);
  // The trace names the key as stored.
  EXPECT_NE(w.events("store").back().find(R"("key":"pack/two/gelinenLevel","value":3)"),
            std::string::npos)
      << w.events("store").back();
  EXPECT_EQ(w.store.getInt("gelinenLevel", 0), 7);
  EXPECT_EQ(w.game->pack(), pack.get());
}

TEST(LevelPack, TheMenuOrALevelPastTheLastLeavesThePack) {
  // 0 is the menu and 3 is one past the pack's two levels; both must load successfully and end at
  // index 0.
  for (int leaveBy : {0, 3}) {
    SCOPED_TRACE(leaveBy);
    TempDir t;
    writePack(t / "two", kGood);
    World w(addProbe);
    auto pack = std::make_shared<LevelPack>(readPack(w.registry, t / "two", prefabs()));
    w.game->playPack(pack);
    ASSERT_TRUE(w.game->loadScene(2));
    ASSERT_TRUE(w.game->loadScene(leaveBy));
    EXPECT_EQ(w.game->pack(), nullptr);
    EXPECT_EQ(w.game->sceneIndex(), 0);
    EXPECT_EQ(w.game->scene()->file(), w.game->options().assetsDir / "scenes" / "00-menu.json");
    // Back in the game's own keys.
    w.game->setInt("tut", 4);
    // Read from the store directly, to show that the game's setInt no longer adds the prefix.
    EXPECT_EQ(w.store.getInt("tut", 0), 4);
    EXPECT_FALSE(w.store.has("pack/two/tut"));
  }
}

}  // namespace
}  // namespace bc::test
