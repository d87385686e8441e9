// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain run` and `check` as separate processes: stored progress in a named folder outlives a
// process while the player's own is never touched, the menu reaches the levels, quit ends the
// run, and every scene of the table checks and loads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/store_sqlite.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

nlohmann::json readJson(const fs::path& p) {
  return nlohmann::json::parse(readBytes(p));
}

bool interactable(const nlohmann::json& dump, const std::string& name) {
  for (auto& o : dump["objects"])
    if (o["name"] == name) return o["button"]["interactable"].get<bool>();
  ADD_FAILURE() << "no " << name << " in the dump";
  return false;
}

struct FolderCase {
  const char* what;
  std::string args;  // how the run names its folder, given the temp folder T
  std::string env;
  std::string store;  // the store named, or the player's own, under T
  bool named;         // unnamed, a run keeps its store in memory and leaves the player's alone
};

TEST(Run, ProgressSurvivesARestartInANamedFolderOnly) {
  const FolderCase cases[] = {
      {"--data-dir", "--data-dir T/d", "", "d", true},
      {"BALLCHAIN_DATA_DIR", "", "BALLCHAIN_DATA_DIR=T/e", "e", true},
      {"XDG_DATA_HOME", "", "XDG_DATA_HOME=T/xdg", "xdg/ballchain", false},
      {"HOME", "", "HOME=T/home", "home/.local/share/ballchain", false},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    auto at = [&](std::string s) {
      // Search on after each replacement: the folder's own random name may hold "T/".
      std::string dir = tmp.path().string();
      for (std::size_t i = 0; (i = s.find("T/", i)) != std::string::npos; i += dir.size())
        s.replace(i, 1, dir);
      return s;
    };
    // The player has opened level 3 of the installed game.
    if (!c.named) openStore(tmp / c.store, {})->setInt("gelinenLevel", 3);
    Ran first =
        runBallchain("run --scene 0 --frames 2 --set gelinenLevel=5 " + at(c.args), at(c.env));
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_TRUE(fs::exists(tmp / c.store / "settings.sqlite"));
    Ran second = runBallchain(
        "run --scene 0 --frames 2 --dump " + (tmp / "dump.json").string() + " " + at(c.args),
        at(c.env));
    ASSERT_EQ(second.code, 0) << second.out;
    nlohmann::json dump = readJson(tmp / "dump.json");
    if (c.named) {
      EXPECT_EQ(dump["stored"]["gelinenLevel"], 5);
      EXPECT_TRUE(interactable(dump, "level5"));
      EXPECT_FALSE(interactable(dump, "level6"));
    } else {
      // Each run starts as a fresh install, and the player's progress is as it was.
      EXPECT_FALSE(dump["stored"].contains("gelinenLevel")) << dump["stored"];
      EXPECT_FALSE(interactable(dump, "level2"));
      auto players = openStore(tmp / c.store, {})->all();
      EXPECT_EQ(players, (std::vector<std::pair<std::string, int>>{{"gelinenLevel", 3}}));
    }
  }
}

std::vector<int> sceneEvents(const std::string& trace) {
  std::vector<int> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = trace.find('\n', start)) != std::string::npos; start = nl + 1) {
    auto line = nlohmann::json::parse(trace.substr(start, nl - start), nullptr, false);
    if (line.is_object() && line["event"] == "scene") out.push_back(line["index"].get<int>());
  }
  return out;
}

TEST(Run, MenuClicksReachTheLevelsAndQuitEndsTheRun) {
  TempDir tmp;
  writeBytes(tmp / "script",
             "2 click level1\n5 click menu\n8 click level2\n11 click menu\n14 click level30\n"
             "17 click menu\n20 click level63\n23 click menu\n26 click quit\n");
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "record 63" : "fresh store");
    TempDir data;
    std::string args = "run --scene 0 --frames 600 --trace " + (tmp / "trace").string() +
                       " --dump " + (tmp / "dump.json").string() + " --script " +
                       (tmp / "script").string() + " --data-dir " + data.path().string();
    if (opened) args += " --set gelinenLevel=63";
    Ran r = runBallchain(args);
    EXPECT_EQ(r.code, 0) << r.out;
    std::string trace = readBytes(tmp / "trace");
    // On a fresh store only level 1 is open; the other level clicks change nothing.
    std::vector<int> expected =
        opened ? std::vector<int>{0, 1, 0, 2, 0, 30, 0, 63, 0} : std::vector<int>{0, 1, 0};
    EXPECT_EQ(sceneEvents(trace), expected);
    EXPECT_NE(trace.find("\"event\":\"quit\",\"code\":0"), std::string::npos);
    EXPECT_EQ(readJson(tmp / "dump.json")["frame"], 27);  // ended at the quit, not after 600
  }
}

TEST(Scenes, EveryFileOfTheTableChecksAndLoads) {
  World w;
  const auto& table = w.game->sceneTable();
  ASSERT_GE(table.size(), 64u);
  EXPECT_EQ(table[0], "00-menu.json");
  std::string files;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i]);
    w.logs.clear();
    EXPECT_TRUE(w.game->loadScene(static_cast<int>(i)));
    w.frames(2);
    EXPECT_TRUE(w.logs.empty()) << w.logs[0];
    files += " " + (fs::path(assetsPath()) / "scenes" / table[i]).string();
  }
  // As `check scenes/*.json` would give them: the scene table among the scenes.
  Ran check = runBallchain("check" + files + " " + assets::sceneTable(assetsPath()).string());
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_NE(check.out.find("index.json: ok (scene table, "), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find(": warning:"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace bc::test
