// SPDX-License-Identifier: GPL-3.0-or-later
// Every real level (one with a goal floor) has a winning script in assets/solutions/, and
// replaying it with `ballchain run` still wins: the next-level button comes on, the next level is
// recorded, and the button loads it. A change that breaks a level fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "app/solver.h"
#include "engine/runner.h"
#include "engine/scene_file.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

namespace fs = std::filesystem;

std::string twoDigits(int n, const char* suffix) {
  char name[24];
  std::snprintf(name, sizeof name, "%02d%s", n, suffix);
  return name;
}

auto loadLevel(test::World& w, int n) {
  return loadSceneFile(w.registry, assets::scenes(test::assetsPath()) / twoDigits(n, ".json"),
                       assets::prefabs(test::assetsPath()));
}

// The shots of level n's shipped solution, waits included.
std::vector<Shot> shippedShots(const Registry& registry, const SceneDesc& scene, int n,
                               const SolveOptions& opt) {
  std::string error;
  auto script = parseScript(test::readBytes(assets::solution(test::assetsPath(), n)), error);
  EXPECT_TRUE(script) << error;
  return script ? shotsOfScript(registry, scene, *script, opt) : std::vector<Shot>{};
}

TEST(Solutions, EveryRealLevelHasAScriptThatWinsItAndLeadsToTheNext) {
  auto levels = test::realLevels();
  ASSERT_GE(levels.size(), 24u);
  for (int n : levels) {
    SCOPED_TRACE("level " + std::to_string(n));
    fs::path script = assets::solution(test::assetsPath(), n);
    ASSERT_TRUE(fs::exists(script)) << "no winning script";
    std::smatch m;
    std::string text = test::readBytes(script);
    ASSERT_TRUE(std::regex_search(text, m, std::regex("# frames: (\\d+)")));
    // The shipped shots, then a tap on the next-level button once it is up.
    test::TempDir dir;
    int frames = std::stoi(m[1].str());
    test::writeBytes(dir / "play.script", text + std::to_string(frames) + " click next\n");
    test::Ran r = test::runBallchain("run --scene " + std::to_string(n) + " --script " +
                                     (dir / "play.script").string() + " --frames " +
                                     std::to_string(frames + 3) + " --trace - --data-dir " +
                                     (dir / "data").string());
    const std::string& out = r.out;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find(R"("event":"active","object":"next","value":true)"), std::string::npos)
        << out;
    if (n == 63) {
      // The last level ends the game: the record stays at it, and its finale loads nothing.
      EXPECT_NE(out.find(R"("event":"store","key":"gelinenLevel","value":63})"), std::string::npos)
          << out;
      const std::string scene = R"("event":"scene","index":)";
      EXPECT_EQ(out.find(scene, out.find(scene) + 1), std::string::npos)
          << "the finale's button loads no scene";
      continue;
    }
    EXPECT_NE(
        out.find(R"("event":"store","key":"gelinenLevel","value":)" + std::to_string(n + 1) + "}"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(R"("event":"scene","index":)" + std::to_string(n + 1) + "}"),
              std::string::npos)
        << "the next-level button loads the next level";
  }
}

TEST(Solver, SameShotsSameResultAndTheScriptItWritesReplays) {
  test::World w;
  auto load = loadLevel(w, 1);
  ASSERT_TRUE(load.ok()) << load.errors();
  SolveOptions opt;
  opt.buildIndex = 1;
  SolveReport rep = solve(w.registry, *load.scene, opt, [](const std::string&) {});
  ASSERT_TRUE(rep.win) << "level 1 has a win within two shots";
  EXPECT_GT(rep.simulations, 0u);
  // However many workers, and however they are timed, the search finds the same script.
  for (int threads : {1, 3}) {
    opt.threads = threads;
    SolveReport other = solve(w.registry, *load.scene, opt, [](const std::string&) {});
    ASSERT_TRUE(other.win);
    EXPECT_EQ(scriptText(*other.win, 1), scriptText(*rep.win, 1)) << threads << " workers";
    EXPECT_EQ(other.simulations, rep.simulations);
  }
  opt.threads = 0;
  // Replaying the found shots gives exactly the same outcome.
  Simulation again = simulate(w.registry, *load.scene, rep.win->shots, opt);
  EXPECT_TRUE(again.won);
  EXPECT_EQ(again.frames, rep.win->frames);
  EXPECT_EQ(again.score, rep.win->score);
  EXPECT_EQ(scriptText(again, 1), scriptText(*rep.win, 1));
  // A shot straight down into the ground does not win.
  Simulation miss = simulate(w.registry, *load.scene, {{360, 1270}, {360, 1270}}, opt);
  EXPECT_FALSE(miss.won);
}

// A candidate of the search is played from a fork of the game at the frame of its last press, taken
// from one play of the shots before it. It must end exactly as a replay of all its shots from the
// scene load: same outcome, same script, same final state byte for byte (`--dump`).
TEST(Solver, ABranchedCandidateEndsExactlyAsAReplayFromTheSceneLoad) {
  test::World w;
  auto load = loadLevel(w, 4);
  ASSERT_TRUE(load.ok()) << load.errors();
  SolveOptions opt;
  opt.buildIndex = 4;
  opt.fingerprint = true;
  std::string shipped = test::readBytes(assets::solution(test::assetsPath(), 4));
  std::vector<Shot> shots = shippedShots(w.registry, *load.scene, 4, opt);
  ASSERT_EQ(shots.size(), 4u) << "level 4 is won in four shots";

  // After one, three and all four shipped shots: the shipped last shot, the same a little later
  // or a few pixels off, a shot at another place after a long wait, one into the ground.
  std::vector<std::vector<Shot>> candidates;
  for (std::size_t depth : {1, 3, 4}) {
    std::vector<Shot> prefix(shots.begin(), shots.begin() + long(depth) - 1);
    Shot last = shots[depth - 1];
    for (Shot s :
         {last, Shot{last.x, last.y, last.wait + 7}, Shot{last.x + 9, last.y - 5, last.wait},
          Shot{200, 400, 90}, Shot{360, 1270, 0}}) {
      candidates.push_back(prefix);
      candidates.back().push_back(s);
    }
  }
  // A prefix that leaves no ball: its candidates end as it does.
  candidates.push_back({{360, 1270, 0}, {360, 1270, 0}, {360, 1270, 0}, {360, 1270, 0}, {1, 1, 3}});

  for (auto [branching, threads] : {std::pair{Branching::Fork, 1}, std::pair{Branching::Fork, 3},
                                    std::pair{Branching::Replay, 2}}) {
    SCOPED_TRACE(std::to_string(threads) + " workers, " +
                 (branching == Branching::Fork ? "forked" : "replayed"));
    opt.threads = threads;
    opt.branching = branching;
    std::vector<Simulation> branched = simulateBranches(w.registry, *load.scene, candidates, opt);
    ASSERT_EQ(branched.size(), candidates.size());
    std::set<std::uint64_t> states;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      SCOPED_TRACE("candidate " + std::to_string(i));
      const Simulation& b = branched[i];
      Simulation r = simulate(w.registry, *load.scene, candidates[i], opt);
      EXPECT_EQ(b.fingerprint, r.fingerprint) << "the final --dump differs";
      EXPECT_EQ(std::memcmp(&b.score, &r.score, sizeof r.score), 0) << b.score << " vs " << r.score;
      EXPECT_EQ(std::memcmp(&b.gameSeconds, &r.gameSeconds, sizeof r.gameSeconds), 0);
      EXPECT_EQ(b.frames, r.frames);
      EXPECT_EQ(scriptText(b, 4), scriptText(r, 4));
      EXPECT_EQ(std::tie(b.won, b.stuck, b.retry, b.counted, b.shotsTaken),
                std::tie(r.won, r.stuck, r.retry, r.counted, r.shotsTaken));
      EXPECT_EQ(b.shots.size(), candidates[i].size());
      states.insert(b.fingerprint);
    }
    EXPECT_GE(states.size(), candidates.size() - 2) << "the candidates really differ";
    // The whole shipped solution, branched after its third shot, writes the shipped script.
    EXPECT_TRUE(branched[10].won);
    EXPECT_EQ(branched[10].shotsTaken, 4);
    EXPECT_EQ(scriptText(branched[10], 4), shipped);
    EXPECT_TRUE(branched.back().stuck);
  }

  // Stopping at the first win skips what comes after it, by branch and then by wait, whatever the
  // timing; what is played is played as before.
  opt.branching = Branching::Auto;
  opt.threads = 2;
  std::vector<Simulation> all = simulateBranches(w.registry, *load.scene, candidates, opt);
  std::vector<Simulation> until =
      simulateBranches(w.registry, *load.scene, candidates, opt, RoundStop{true});
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    SCOPED_TRACE("candidate " + std::to_string(i));
    bool skipped = (i >= 11 && i != 14) || (i == 14 && shots[3].wait == 0);
    EXPECT_EQ(until[i].simulated, !skipped);
    if (until[i].simulated) {
      EXPECT_EQ(until[i].fingerprint, all[i].fingerprint);
    }
  }
  EXPECT_TRUE(until[10].won);

  // Stopping once two candidates have two balls on the goal and a next ball waiting: the third
  // shots come before the fourth, so the win is never reached. The same with 1 or 3 workers.
  const RoundStop twoOnGoal{true, 2, 2};
  std::vector<bool> playedWithOne;
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " workers, stopped at two on the goal");
    opt.threads = threads;
    std::vector<Simulation> enough =
        simulateBranches(w.registry, *load.scene, candidates, opt, twoOnGoal);
    std::vector<bool> played;
    int counting = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      SCOPED_TRACE("candidate " + std::to_string(i));
      played.push_back(enough[i].simulated);
      EXPECT_EQ(enough[i].simulated, i < 5 || (i < 10 && enough[i].simulated));
      if (!enough[i].simulated) continue;
      counting += !enough[i].won && !enough[i].stuck && enough[i].counted >= 2;
      EXPECT_EQ(enough[i].fingerprint, all[i].fingerprint);
    }
    EXPECT_EQ(counting, 2);
    EXPECT_LT(std::count(played.begin(), played.end(), true), 10) << "the third shots stopped";
    if (playedWithOne.empty()) playedWithOne = played;
    EXPECT_EQ(played, playedWithOne);
  }
}

// A candidate ends once nothing can change its outcome: the level is won, the play-again panel is
// up, or everything lies still with no call on its way. Ended at rest, it scores exactly as the
// whole settling time would; ended at the panel, it is as lost as the whole settling time finds it.
TEST(Solver, ACandidateEndedOnceDecidedIsJudgedAsTheWholeSettlingTimeWouldJudgeIt) {
  test::World w;
  auto load = loadLevel(w, 4);
  ASSERT_TRUE(load.ok()) << load.errors();
  SolveOptions opt;
  opt.buildIndex = 4;
  std::vector<Shot> shots = shippedShots(w.registry, *load.scene, 4, opt);
  ASSERT_EQ(shots.size(), 4u);
  SolveOptions whole = opt;
  whole.endWhenDecided = false;
  int atRest = 0, atPanel = 0, won = 0;
  // The shipped shot, one close to it, and misses of several kinds, after 0 to 3 shipped shots.
  for (std::size_t depth : {1, 2, 3, 4})
    for (Shot last : {shots[depth - 1], Shot{540, 80, 0}, Shot{300, 400, 0}, Shot{660, 1200, 0},
                      Shot{60, 80, 30}, Shot{360, 1270, 0}}) {
      std::vector<Shot> candidate(shots.begin(), shots.begin() + long(depth) - 1);
      candidate.push_back(last);
      SCOPED_TRACE(std::to_string(depth) + " shots, aim " + std::to_string(candidate.back().x) +
                   " " + std::to_string(candidate.back().y));
      Simulation early = simulate(w.registry, *load.scene, candidate, opt);
      Simulation full = simulate(w.registry, *load.scene, candidate, whole);
      EXPECT_EQ(std::tie(early.won, early.stuck, early.shotsTaken),
                std::tie(full.won, full.stuck, full.shotsTaken));
      if (early.won) {
        ++won;
        EXPECT_EQ(scriptText(early, 4), scriptText(full, 4));
      } else if (early.retry) {
        ++atPanel;
        EXPECT_TRUE(full.retry);
        EXPECT_LE(early.counted, full.counted);
      } else {
        ++atRest;
        EXPECT_EQ(early.counted, full.counted);
        EXPECT_EQ(std::memcmp(&early.score, &full.score, sizeof full.score), 0)
            << early.score << " vs " << full.score;
      }
      EXPECT_TRUE(early.won || early.frames < full.frames) << "decided before the time is up";
    }
  EXPECT_GT(won, 0);
  EXPECT_GT(atPanel, 0);
  EXPECT_GT(atRest, 0);
}

// The first-shot survey behind the difficulty curve: level 1 as shipped strands no first shot,
// since its far side shows the play-again panel. Without the detector the safety net still brings
// the panel up, late (once the ball has fallen off the course and three seconds have passed), and
// the survey follows a miss long enough to see it; without either, a miss leaves only Restart.
TEST(Solver, FirstShotSurveyCountsAimsThatSucceedAndAimsThatStrand) {
  test::World w;
  std::string prefabs = assets::prefabs(test::assetsPath());
  nlohmann::json level =
      nlohmann::json::parse(test::readBytes(test::assetsPath() + "/scenes/01.json"));
  auto variant = [&](const nlohmann::json& field, const std::string& name) {
    nlohmann::json l = level;
    for (auto& o : l["objects"])
      if (o.value("use", "") == "field") o = field;
    auto parsed = parseScene(w.registry, l.dump(), name, prefabs);
    EXPECT_TRUE(parsed.ok()) << parsed.errors();
    return parsed;
  };
  auto shipped = variant(*std::find_if(level["objects"].begin(), level["objects"].end(),
                                       [](auto& o) { return o.value("use", "") == "field"; }),
                         "01.json");
  auto netOnly = variant({{"use", "field"}}, "01-without-detector.json");
  auto bare =
      variant({{"use", "field"}, {"behaviours", {{{"class", "kurtarici"}, {"enabled", false}}}}},
              "01-without-detector-or-net.json");
  ASSERT_TRUE(shipped.ok() && netOnly.ok() && bare.ok());

  SolveOptions opt;
  opt.buildIndex = 1;
  FirstShotSurvey withDetector = surveyFirstShot(w.registry, *shipped.scene, opt, 6, 10);
  EXPECT_EQ(withDetector.aims, 60);
  EXPECT_EQ(withDetector.simulations, 60u);
  EXPECT_GT(withDetector.succeeded, 0) << "some aims hit the board";
  EXPECT_LT(withDetector.succeeded, withDetector.aims) << "and some miss";
  EXPECT_TRUE(withDetector.strandedAims.empty());
  FirstShotSurvey withNet = surveyFirstShot(w.registry, *netOnly.scene, opt, 6, 10);
  EXPECT_EQ(withNet.succeeded, withDetector.succeeded);
  EXPECT_TRUE(withNet.strandedAims.empty());
  EXPECT_GT(withNet.simulations, 60u) << "misses were followed again for longer";
  FirstShotSurvey without = surveyFirstShot(w.registry, *bare.scene, opt, 6, 10);
  EXPECT_EQ(without.succeeded, withDetector.succeeded);
  EXPECT_EQ(int(without.strandedAims.size()), without.aims - without.succeeded)
      << "every miss strands the player";
}

}  // namespace
}  // namespace bc
