// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up bundle check: a bundle that opens is closed again at once and logs nothing; any
// other file gives exactly one "Failed to load AssetBundle!" and play goes on.
#include "progress/bundle_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScene = R"({"objects": [
    {"name": "bundles", "behaviours": [{"class": "loadAssetBundles"}]},
    {"name": "door", "animator": {}},
    {"name": "b", "button": {"onClick": [{"method": "loadscenekırksekiz"}]},
     "behaviours": [{"class": "kirkyukle", "fields": {"anim": "door"}}]}]})";

struct BundleCase {
  const char* what;
  std::function<void(const fs::path& file)> make;
  int failures;
};

TEST(BundleCheck, OneLogLineForAnyBundleThatDoesNotOpen) {
  const fs::path built = fs::path(assetsPath()) / "streaming" / progress::kBundleFile;
  const BundleCase cases[] = {
      {"the bundle the build packs", [&](const fs::path& f) { fs::copy_file(built, f); }, 0},
      {"a bundle of sounds",
       [](const fs::path& f) {
         std::string why;
         ASSERT_TRUE(writeBundle(f, "bundlebuilder", {{"win.wav", "RIFF"}}, true, why)) << why;
       },
       0},
      {"absent", [](const fs::path&) {}, 1},
      {"empty", [](const fs::path& f) { writeBytes(f, ""); }, 1},
      {"corrupt",
       [&](const fs::path& f) {
         std::string bytes = readBytes(built);
         bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x20);
         writeBytes(f, bytes);
       },
       1},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }, 1},
      {"text", [](const fs::path& f) { writeBytes(f, "bundlebuilder\n"); }, 1},
  };
  for (const BundleCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir assets;
    fs::create_directories(assets / "streaming");
    c.make(assets / "streaming" / progress::kBundleFile);
    GameOptions options = World::defaults();
    options.assetsDir = assets.path();
    World w({}, options);
    w.logs.clear();  // this folder has no scene table
    ASSERT_TRUE(w.load(kScene));
    w.frames(3);
    EXPECT_EQ(w.logCount("Failed to load AssetBundle!"), c.failures);
    EXPECT_EQ(static_cast<int>(w.logs.size()), c.failures);
    auto& check = w.behaviour<progress::LoadAssetBundles>("bundles");
    EXPECT_EQ(check.bundle() != nullptr, c.failures == 0);
    // Closed again in the same call.
    if (check.bundle()) {
      EXPECT_FALSE(check.bundle()->loaded());
    }
    // Play goes on, and the check does not run again.
    w.game->click(w.obj("b"));
    w.frames(60);
    EXPECT_EQ(w.obj("door").animator->triggers.size(), 1u);
    EXPECT_EQ(static_cast<int>(w.logs.size()), c.failures);
  }
}

}  // namespace
}  // namespace bc::test
