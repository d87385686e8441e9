// SPDX-License-Identifier: GPL-3.0-or-later
// The example level pack as a player and an author meet it from the command line: it checks, its
// levels are won by their scripts with the wins stored under the pack's own keys only, and a pack
// that does not check is refused with the file and the place of its problem.
#include <gtest/gtest.h>

#include "engine/store_sqlite.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

TEST(PackRun, TheExamplePackChecksAndEachLevelIsWonIntoThePacksOwnKeys) {
  Ran checked = runBallchain("check " + q(examplePack()));
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_NE(checked.out.find("ok (pack \"Two to start\", 2 levels)"), std::string::npos)
      << checked.out;

  TempDir data;
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    fs::path script = examplePack() / "solutions" / ("0" + std::to_string(level) + ".script");
    Ran won = runBallchain("run --pack " + q(examplePack()) + " --scene " + std::to_string(level) +
                           " --script " + q(script) + " --frames 900 --data-dir " + q(data.path()));
    ASSERT_EQ(won.code, 0) << won.out;
    auto store = openStore(data.path(), {});
    // The winning floor's kayit: level 1 opens the pack's level 2, level 2 completes the pack.
    EXPECT_EQ(store->getInt("pack/example-pack/gelinenLevel", 0), level + 1);
    EXPECT_FALSE(store->has("gelinenLevel"));
    for (auto& [key, value] : store->all())
      EXPECT_EQ(key.rfind("pack/example-pack/", 0), 0u) << key << " = " << value;
  }
}

TEST(PackRun, APackThatDoesNotCheckIsRefusedNamingFileAndPlace) {
  TempDir t;
  fs::copy(examplePack(), t / "broken", fs::copy_options::recursive);
  writeBytes(t / "broken" / "02-further-left.json",
             R"({"objects": [{"name": "x", "behaviours": [{"class": "nosuchclass"}]}]})");
  std::string where =
      (t / "broken" / "02-further-left.json").string() + ": /objects/0/behaviours/0/class: error:";
  Ran checked = runBallchain("check " + q(t / "broken" / "pack.json"));
  EXPECT_EQ(checked.code, 1) << checked.out;
  EXPECT_NE(checked.out.find(where), std::string::npos) << checked.out;
  // Not even the level that checks is played from a pack that does not.
  Ran ran = runBallchain("run --pack " + q(t / "broken") + " --scene 1 --frames 2");
  EXPECT_EQ(ran.code, 1) << ran.out;
  EXPECT_NE(ran.out.find(where), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("does not check"), std::string::npos) << ran.out;
}

}  // namespace
}  // namespace bc::test
