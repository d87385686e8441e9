// SPDX-License-Identifier: GPL-3.0-or-later
// The launchers and blockers on small fixture scenes: a camera at z = -10 looking along +Z, a
// back wall whose front face is z = 19.5 (half height 10, so the top edge of the screen looks
// over it into empty sky), and kinematic balls with their top/cube points. No gravity, so a
// shot ball keeps the speed the impulse gave it.
#include "play/launchers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/camera_math.h"
#include "engine/parts.h"
#include "engine/scene_file.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

using nlohmann::json;

// The middle of the 720 x 1280 screen that wallPoint assumes: its ray runs straight along +Z and
// meets the wall at (0, 0, 19.5).
constexpr float kCentreX = 360, kCentreY = 640;  // over the wall
constexpr float kSkyX = 360, kSkyY = 0;          // over the top of the wall
constexpr float kWallFront = 19.5f;
// Neither point lies on a ball or on the wall's front plane, so a line that still holds them was
// never given an aim.
const Vec3 kLevelPoints[2] = {{9, 9, 9}, {8, 8, 8}};  // the line points the fixtures start with

// Compares each component on its own. Positions and velocities use the default tolerance, while
// unit directions pass a tighter one.
void expectNear(Vec3 a, Vec3 b, float tol = 2e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A file that can't be opened gives an empty string, not an error, so callers have to notice
// missing content themselves.
std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fixture scene with one piece of text swapped (a tag, a position).
std::string sceneWith(const std::string& file, const std::string& from, const std::string& to) {
  // Replaces the first match only. If the text isn't there, the test is marked as failed but goes
  // on with the unchanged scene, so the pattern has to follow the fixture's spacing exactly.
  std::string text = readText(testScenePath(file));
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Where the ray through a screen pixel meets the wall's front face.
Vec3 wallPoint(World& w, float x, float y) {
  Ray r = screenPointToRay(w.obj("camera"), x, y, 720, 1280);
  // Stretches the ray until its z reaches the front face; at the screen centre that factor is
  // (19.5 + 10) / 1 = 29.5. The plane has no edges here, so a sky pixel would also give a point:
  // pass only pixels that really show the wall.
  return r.origin + r.direction * ((kWallFront - r.origin.z) / r.direction.z);
}

// Only sets the input; the frames run afterwards act on it. Releases leave x and y at 0, and the
// shot tests still expect the aim of the last held frame.
void pointer(World& w, bool held, float x = 0, float y = 0) {
  w.game->setPointerInput(held, x, y);
}

// A ball stays kinematic while it waits and turns dynamic when it is shot, so this doubles as "not
// shot yet". The object must have a body.
bool kinematic(World& w, const char* ball) {
  return w.obj(ball).body->isKinematic();
}

// --- Aiming --------------------------------------------------------------------------------

TEST(Launchers, AimFollowsThePointerTable) {
  struct Move {
    int frames;
    bool held;
    float x, y;
  };
  struct Case {
    const char* what;
    std::vector<Move> script;
    bool aims;  // the ball faces, and the line reaches, the wall point under aimX/aimY
    // The screen pixel whose wall point is the expected aim; read only when aims is true.
    float aimX, aimY;
    bool lineVisible;
  };
  // The two sky cases differ in what came before. After a hold at (100, 900) the ray that misses
  // keeps that aim, but with no earlier hit the line shows while its points and the ball's facing
  // stay as loaded.
  const Case cases[] = {
      {"no press", {{5, false, kCentreX, kCentreY}}, false, 0, 0, false},
      {"hold over the wall", {{5, true, kCentreX, kCentreY}}, true, kCentreX, kCentreY, true},
      {"drag to another point",
       {{5, true, kCentreX, kCentreY}, {5, true, 100, 900}},
       true,
       100,
       900,
       true},
      {"drag into the sky keeps the aim",
       {{5, true, 100, 900}, {5, true, kSkyX, kSkyY}},
       true,
       100,
       900,
       true},
      {"sky from the start still shows the line", {{5, true, kSkyX, kSkyY}}, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    ASSERT_TRUE(w.loadFile("launch_pair.json"));
    for (const Move& m : c.script) {
      pointer(w, m.held, m.x, m.y);
      w.frames(m.frames);
    }
    Object& ball = w.obj("birincitop");
    Line& line = *w.obj("aim1").line;
    EXPECT_EQ(line.visible, c.lineVisible);
    if (c.aims) {
      Vec3 p = wallPoint(w, c.aimX, c.aimY);
      expectNear(ball.forward(), normalized(p - ball.position()), 1e-4f);
      // The line starts at the ball itself and ends on the wall, so both ends have to be rewritten
      // when the aim changes.
      expectNear(line.points[0], ball.position());
      expectNear(line.points[1], p);
    } else {
      expectNear(ball.forward(), {0, 0, 1}, 1e-6f);
      // Exact comparison is right here: the points must not have been written at all.
      EXPECT_EQ(line.points[0], kLevelPoints[0]);
      EXPECT_EQ(line.points[1], kLevelPoints[1]);
    }
    EXPECT_TRUE(kinematic(w, "birincitop")) << "aiming never shoots";
  }
}

TEST(Launchers, LastBallAimsButNeverShowsTheLine) {
  World w;
  ASSERT_TRUE(w.loadFile("launch_last.json"));
  // Hidden by hand first, so the last check proves that aiming doesn't switch the line on even
  // though its end point is still updated.
  w.obj("aim").line->visible = false;
  pointer(w, true, 100, 900);
  w.frames(5);
  Object& ball = w.obj("ikincitop");
  Vec3 p = wallPoint(w, 100, 900);
  expectNear(ball.forward(), normalized(p - ball.position()), 1e-4f);
  expectNear(w.obj("aim").line->points[1], p);
  EXPECT_FALSE(w.obj("aim").line->visible);
}

// --- The shot ------------------------------------------------------------------------------

// Both balls of launch_pair after one release: birincitop's cube turns with it, so it flies at
// 20/2 toward the aim; ikincitop's cube is fixed behind it, so it flies at 20/4 along +Z whatever
// the aim.
void expectPairShot(World& w, Vec3 aim) {
  // The aim is measured from birincitop's start at (-2, -3, 0), not from its current position,
  // because the ball may have moved since the shot. For the wall centre the direction is (2, 3,
  // 19.5) with length 19.83, so the expected velocity is about (1.01, 1.51, 9.83).
  Object& b1 = w.obj("birincitop");
  Object& b2 = w.obj("ikincitop");
  EXPECT_FALSE(b1.body->isKinematic());
  EXPECT_FALSE(b2.body->isKinematic());
  expectNear(b1.body->velocity(), normalized(aim - Vec3{-2, -3, 0}) * 10.0f);
  expectNear(b2.body->velocity(), Vec3{0, 0, 5});
  // topkodu is removed by its shot, unlike Sontop, which stays on the ball disabled.
  EXPECT_EQ(b1.find("topkodu"), nullptr);
  EXPECT_EQ(b2.find("topkodu"), nullptr);
  EXPECT_FALSE(w.obj("aim1").line->visible);
  EXPECT_FALSE(w.obj("aim2").line->visible);
  auto shots = w.events("shot");
  // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
  // carries on.
  ASSERT_EQ(shots.size(), 2u) << "each ball is shot exactly once";
  EXPECT_NE(shots[0].find("\"object\":\"birincitop\""), std::string::npos);
  EXPECT_NE(shots[1].find("\"object\":\"ikincitop\""), std::string::npos);
  EXPECT_EQ(json::parse(shots[0])["frame"], json::parse(shots[1])["frame"]) << "one release";
}

TEST(Launchers, OneReleaseShootsEveryWaitingBallOnceAtAnyFrameRate) {
  // 60 fps at 4x: a few steps in the release frame; 5 fps: the most steps a frame may hold.
  for (double fps : {60.0, 5.0}) {
    SCOPED_TRACE(fps);
    World w;
    ASSERT_TRUE(w.loadFile("launch_pair.json"));
    pointer(w, true, kCentreX, kCentreY);
    w.frames(5, fps);
    pointer(w, false);
    double stepped = w.game->time().fixedTime;
    w.frames(1, fps);
    // fixedTime grows in whole steps, so at least 2.5 of them means three or more, with room for
    // rounding. Without several steps in the release frame, a shot repeated on each step would go
    // unnoticed.
    ASSERT_GE(w.game->time().fixedTime - stepped, 2.5 * w.game->time().fixedDeltaTime)
        << "the release frame holds several steps";
    expectPairShot(w, wallPoint(w, kCentreX, kCentreY));
    w.frames(3, fps);
    EXPECT_EQ(w.events("shot").size(), 2u);
  }
}

TEST(Launchers, TheLevelRunsAtFourTimesFromItsFirstFrame) {
  World w;
  ASSERT_TRUE(w.loadFile("launch_pair.json"));
  // One frame at 60 fps and 4x covers 4/60 = 0.0667 s, which holds three fixed steps with a
  // remainder. A time scale applied only after the first frame would give 1/60 s here.
  w.frames(1);
  EXPECT_EQ(w.game->timeScale(), 4.0f);
  EXPECT_DOUBLE_EQ(w.game->time().time, 4.0 / 60);
  EXPECT_FLOAT_EQ(w.game->time().deltaTime, 4.0f / 60);
  EXPECT_NEAR(w.game->time().fixedTime, 3 * w.game->time().fixedDeltaTime, 1e-9)
      << "three steps in the first frame";
}

TEST(Launchers, ReleaseInAFrameWithoutAStepIsNotLost) {
  World w;
  ASSERT_TRUE(w.loadFile("launch_pair.json"));
  pointer(w, true, kCentreX, kCentreY);
  // At 600 fps and 4x a step comes every third frame: stop right after one.
  w.frames(10, 600);
  // Runs single frames until fixedTime moves. Three frames of 4/600 s make one 0.02 s step, so the
  // frame after this loop can't contain one.
  for (double t = w.game->time().fixedTime; w.game->time().fixedTime == t;) w.frames(1, 600);
  pointer(w, false);
  double stepped = w.game->time().fixedTime;
  w.frames(1, 600);
  ASSERT_EQ(w.game->time().fixedTime, stepped) << "the release frame has no step";
  // The release is visible in this frame, yet the ball is still waiting: the shot belongs to a
  // fixed step, so the release has to be remembered until the next one comes.
  EXPECT_TRUE(w.game->pointer().released);
  EXPECT_TRUE(kinematic(w, "birincitop"));
  ASSERT_TRUE(w.until([&] { return !kinematic(w, "birincitop"); }, 3, 600));
  expectPairShot(w, wallPoint(w, kCentreX, kCentreY));
  EXPECT_EQ(w.game->timeScale(), play::kLevelTimeScale);
}

TEST(Launchers, ZeroLengthDirectionFreesTheBallWithoutImpulse) {
  // Moving fixedcube from z = -1 to 0 puts it on ikincitop's top point, so the shot direction has
  // length zero and can't be normalized.
  World w;
  ASSERT_TRUE(
      w.load(sceneWith("launch_pair.json", R"("name": "fixedcube", "position": [2, -3, -1])",
                       R"("name": "fixedcube", "position": [2, -3, 0])")));
  pointer(w, true, kCentreX, kCentreY);
  w.frames(3);
  pointer(w, false);
  w.frames(10);
  Object& b2 = w.obj("ikincitop");
  EXPECT_FALSE(b2.body->isKinematic());
  EXPECT_EQ(b2.body->velocity(), (Vec3{0, 0, 0}));
  // Dividing by the zero length would put NaN into the velocity and from there into the position.
  EXPECT_TRUE(b2.position().finite());
  EXPECT_EQ(b2.find("topkodu"), nullptr);
  EXPECT_FALSE(w.obj("aim2").line->visible);
  EXPECT_EQ(w.logCount("topkodu on ikincitop: top and cube are at the same place, so the ball is "
                       "freed without an impulse"),
            1);
  // The warning is the only message, and it came once, not once per step.
  EXPECT_EQ(w.logs.size(), 1u);
  EXPECT_NEAR(w.obj("birincitop").body->velocity().length(), 10.0f, 1e-3f) << "the other ball";
}

// --- The last ball after its shot -------------------------------------------------------------

TEST(Launchers, LastBallReactsToContactsAfterTheShot) {
  struct Case {
    const char* tag;  // of the object the ball is shot into
    unsigned constraints;
    bool black, barOn, trailShown;
  };
  // "Toplar" differs from "toplar" only in its capital and gets the same result as "yer", so tags
  // are compared case-sensitively.
  const Case cases[] = {
      {"toplar", kFreezeNone, true, true, true},
      {"ssss", kFreezePosZ, false, false, false},
      {"yer", kFreezeRot, false, false, true},  // as the level data has it
      {"Toplar", kFreezeRot, false, false, true},
  };
  const Color red = *parseColor("#e23b3b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    World w;
    ASSERT_TRUE(w.load(sceneWith("launch_last.json", R"("name": "target", "tag": "toplar")",
                                 std::string(R"("name": "target", "tag": ")") + c.tag + "\"")));
    Object& ball = w.obj("ikincitop");
    pointer(w, true, kCentreX, kCentreY);
    w.frames(3);
    pointer(w, false);
    w.frames(1);
    // Kept to compare addresses at the end. The behaviour is already disabled here, so the contact
    // effects checked below must work on a disabled Sontop.
    auto& sontop = *ball.find<play::Sontop>();
    EXPECT_FALSE(sontop.enabled());
    EXPECT_FALSE(w.obj("particle").activeSelf());
    EXPECT_FALSE(w.obj("aim").line->visible);
    EXPECT_NEAR(ball.body->velocity().z, 20.0f, 1e-3f);
    // Flies along +Z into the target one unit ahead.
    ASSERT_TRUE(w.until([&] { return ball.body->velocity().z < 10; }, 30));
    w.frames(2);
    EXPECT_EQ(ball.body->constraints(), c.constraints);
    EXPECT_EQ(ball.render->material->color, c.black ? (Color{0, 0, 0, 1}) : red);
    // Ball and target start with the same material, so painting the ball black must not change the
    // target's colour.
    EXPECT_EQ(w.obj("target").render->material->color, red) << "shares the material";
    EXPECT_EQ(w.obj("bar").activeSelf(), c.barOn);
    EXPECT_EQ(ball.trail->visible, c.trailShown);
    EXPECT_EQ(ball.find<play::Sontop>(), &sontop) << "disabled, never removed";
    EXPECT_TRUE(w.logs.empty());
  }
}

// --- Blockers ------------------------------------------------------------------------------

TEST(Launchers, BlockersStopWaitingLaunchers) {
  struct Case {
    const char* what;
    const char* dropperTag;
    bool shootFirst;  // the balls are shot before the dropper touches the stopper
    bool blocked;
  };
  const Case cases[] = {
      {"a ball touches the stopper", "toplar", false, true},
      {"something else touches it", "yer", false, false},
      {"the balls were already shot", "toplar", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    ASSERT_TRUE(
        w.load(sceneWith("launch_blockers.json", R"("name": "dropper", "tag": "toplar")",
                         std::string(R"("name": "dropper", "tag": ")") + c.dropperTag + "\"")));
    // Holds long enough to aim, then releases and runs two frames so the shot's step has happened.
    auto shoot = [&] {
      pointer(w, true, kCentreX, kCentreY);
      w.frames(5);
      pointer(w, false);
      w.frames(2);
    };
    if (c.shootFirst) shoot();
    // Taken after the optional shot, so only messages caused by the dropper count.
    std::size_t logsBefore = w.logs.size();
    // The dropper is activated only now, which lets each case decide whether the shot comes before
    // or after the contact.
    w.obj("dropper").setActive(true);
    ASSERT_TRUE(w.until(
        [&] {
          // Both conditions are needed: before the fall begins the speed is also near zero, and
          // only the height shows that the dropper has come down.
          return w.obj("dropper").body->velocity().y > -0.1f &&
                 w.obj("dropper").position().y < 1.2f;
        },
        60))
        << "the dropper lands on the stopper";
    EXPECT_EQ(w.logs.size(), logsBefore) << "nothing to complain about";
    if (c.shootFirst) {
      EXPECT_EQ(w.events("shot").size(), 2u);
      // The checks below expect launchers that are still waiting, which these balls no longer are.
      continue;
    }
    Behaviour* topkodu = w.obj("ikincitop").find("topkodu");
    Behaviour* sontop = w.obj("ucuncutop").find("sontop");
    ASSERT_TRUE(topkodu && sontop);
    EXPECT_EQ(topkodu->enabled(), !c.blocked);
    EXPECT_EQ(sontop->enabled(), !c.blocked);
    shoot();
    for (const char* ball : {"ikincitop", "ucuncutop"}) {
      SCOPED_TRACE(ball);
      EXPECT_EQ(kinematic(w, ball), c.blocked);
      // A blocked ball still faces +Z after the hold, so blocking stops the aiming as well as the
      // shot.
      if (c.blocked) expectNear(w.obj(ball).forward(), {0, 0, 1}, 1e-6f);
    }
    EXPECT_EQ(w.events("shot").size(), c.blocked ? 0u : 2u);
    EXPECT_FALSE(w.obj("aim1").line->visible);
  }
}

// --- Through `ballchain run` ---------------------------------------------------------------

struct RunResult {
  int exitCode = -1;
  std::vector<json> trace;
  json dump;

  // Copies the matching events in trace order, so the first shot in the run is element 0.
  std::vector<json> events(const std::string& name) const {
    std::vector<json> out;
    for (auto& e : trace)
      if (e["event"] == name) out.push_back(e);
    return out;
  }
  // The reference points into dump and lives as long as this result. An unknown name fails the
  // test and returns a null value. Check that dump is an object before calling.
  const json& object(const std::string& name) const {
    for (auto& o : dump["objects"])
      if (o["name"] == name) return o;
    static const json none;
    ADD_FAILURE() << "no object " << name << " in the dump";
    return none;
  }
};

Vec3 vec(const json& j) {
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

RunResult runBallchain(const std::string& sceneText, const std::string& script, double fps,
                       int frames) {
  namespace fs = std::filesystem;
  // The process id separates test processes running at the same time, and the counter separates
  // runs within one process.
  static int runs = 0;
  fs::path dir = fs::path(testing::TempDir()) /
                 ("ballchain_launchers_" + std::to_string(getpid()) + "_" + std::to_string(++runs));
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // command reads it.
  std::ofstream(dir / "scene.json", std::ios::binary) << sceneText;
  std::ofstream(dir / "script.txt", std::ios::binary) << script;
  std::ostringstream cmd;
  cmd << "'" << BALLCHAIN_BINARY << "' run --scene-file '" << (dir / "scene.json").string()
      << "' --script '" << (dir / "script.txt").string() << "' --fps " << fps << " --frames "
      << frames << " --trace '" << (dir / "trace.jsonl").string() << "' --dump '"
      << (dir / "dump.json").string() << "' --data-dir '" << (dir / "data").string()
      << "' --assets '" << assetsPath() << "' 2>'" << (dir / "stderr.txt").string() << "'";
  RunResult r;
  r.exitCode = std::system(cmd.str().c_str());
  std::istringstream lines(readText(dir / "trace.jsonl"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) r.trace.push_back(json::parse(line));
  // With exceptions off, a missing or broken dump becomes a discarded value; callers catch it with
  // is_object(). The trace lines above have no such fallback and throw on bad JSON.
  r.dump = json::parse(readText(dir / "dump.json"), nullptr, false);
  // Has to come before remove_all, which deletes the stderr text shown on failure.
  EXPECT_EQ(r.exitCode, 0) << readText(dir / "stderr.txt");
  fs::remove_all(dir);
  return r;
}

TEST(LauncherRuns, PointerScriptsTable) {
  struct Case {
    const char* what;
    std::string script;
    double fps;
    int frames;
    bool shot;
    bool aimed;  // birincitop turned to the wall's centre before the release
  };
  // At 600 fps a step comes every third frame, so releases at frames 40, 41 and 42 cover each
  // position a release can have relative to a step. In the sky-only case the balls are still shot,
  // straight along +Z.
  const Case cases[] = {
      {"tap at 60 fps", "3 press 360 640\n10 release\n", 60, 14, true, true},
      {"tap at 5 fps", "1 press 360 640\n3 release\n", 5, 5, true, true},
      {"release at 600 fps, frame 40", "3 press 360 640\n40 release\n", 600, 48, true, true},
      {"release at 600 fps, frame 41", "3 press 360 640\n41 release\n", 600, 48, true, true},
      {"release at 600 fps, frame 42", "3 press 360 640\n42 release\n", 600, 48, true, true},
      {"sky only", "3 press 360 0\n10 release\n", 60, 14, true, false},
      {"held, never released", "3 press 360 640\n", 60, 14, false, true},
  };
  const std::string scene = readText(testScenePath("launch_pair.json"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = runBallchain(scene, c.script, c.fps, c.frames);
    ASSERT_TRUE(r.dump.is_object());
    const json& b1 = r.object("birincitop");
    const json& b2 = r.object("ikincitop");
    const json& line = r.object("aim1")["line"];
    auto shots = r.events("shot");
    // The wall centre seen from birincitop's start, as in expectPairShot; without an aim the ball
    // keeps its initial facing.
    Vec3 aimDir = c.aimed ? normalized(Vec3{0, 0, kWallFront} - Vec3{-2, -3, 0}) : Vec3{0, 0, 1};
    if (c.shot) {
      ASSERT_EQ(shots.size(), 2u);
      EXPECT_EQ(shots[0]["frame"], shots[1]["frame"]);
      EXPECT_FALSE(b1["body"]["kinematic"].get<bool>());
      expectNear(vec(b1["body"]["velocity"]), aimDir * 10.0f);
      expectNear(vec(b2["body"]["velocity"]), {0, 0, 5});
      EXPECT_TRUE(b1["behaviours"].empty()) << "topkodu removed";
      EXPECT_FALSE(line["visible"].get<bool>());
    } else {
      EXPECT_TRUE(shots.empty());
      EXPECT_TRUE(b1["body"]["kinematic"].get<bool>());
      EXPECT_TRUE(line["visible"].get<bool>());
      expectNear(vec(line["points"][1]), {0, 0, kWallFront});
      EXPECT_EQ(b1["behaviours"][0]["enabled"], true);
    }
    EXPECT_EQ(r.dump["timeScale"], 4.0);
  }
}

TEST(LauncherRuns, LastBallTouchingABall) {
  RunResult r = runBallchain(readText(testScenePath("launch_last.json")),
                             "2 press 360 640\n6 release\n", 60, 20);
  ASSERT_TRUE(r.dump.is_object());
  ASSERT_EQ(r.events("shot").size(), 1u);
  int shotFrame = r.events("shot")[0]["frame"];
  // Both stay false if the event never appears. If one appears more than once, the last match
  // decides.
  bool particleOff = false, barOn = false;
  for (auto& e : r.events("active")) {
    // The particle must go off in the very frame of the shot, while the bar may come on only in a
    // later frame, when the ball reaches the target.
    if (e["object"] == "particle" && e["value"] == false) particleOff = e["frame"] == shotFrame;
    if (e["object"] == "bar" && e["value"] == true) barOn = e["frame"] > shotFrame;
  }
  EXPECT_TRUE(particleOff) << "particle off at the shot";
  EXPECT_TRUE(barOn) << "bar on at the contact";
  const json& ball = r.object("ikincitop");
  EXPECT_EQ(ball["color"], json::array({0.0, 0.0, 0.0, 1.0}));
  EXPECT_NE(r.object("target")["color"], ball["color"]);
  EXPECT_EQ(ball["body"]["constraints"], 0);
  EXPECT_EQ(ball["behaviours"][0]["class"], "sontop");
  EXPECT_EQ(ball["behaviours"][0]["enabled"], false);
}

}  // namespace
}  // namespace bc::test
