// SPDX-License-Identifier: GPL-3.0-or-later
// The window's motion on its own clock: a chain board's light when it calls the next ball, the
// win banner's and play-again panel's way in, the veil a new scene comes up out of, and the
// win's confetti.
#include "frontend/motion.h"

#include <gtest/gtest.h>

#include "engine/game.h"
#include "engine/scene.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

// Drives the window's animations with explicit times and checks their values at chosen moments.
// Motion is told by note what each frame shows, and its other methods are then asked how far a
// light, banner, panel or veil has come at a given time; confetti is started separately by burst.
// The board test runs this scene frame by frame, with a ball dropping onto a board that activates
// a second ball. The others use the scene only for a valid pointer and load count, or need no
// scene at all.
constexpr const char* kBoard = R"({ "objects": [
  { "name": "camera", "position": [0, 4, -12], "camera": { "fov": 60 } },
  { "name": "board", "position": [0, 0, 0], "scale": [8, 0.5, 8], "shape": { "box": {} },
    "render": { "color": "#8a5a2b" },
    "behaviours": [ { "class": "callballeight", "fields": { "ikincitop": "ikincitop" } } ] },
  { "name": "birincitop", "position": [0, 1.5, 0], "shape": { "sphere": { "radius": 0.3 } },
    "body": { "mass": 1 }, "render": { "color": "#e8453c" } },
  { "name": "ikincitop", "active": false, "position": [30, 1, 0],
    "shape": { "sphere": { "radius": 0.3 } }, "render": { "color": "#3c7de8" } } ] })";

TEST(Motion, EasesOutFromNothingToWhole) {
  EXPECT_EQ(easeOut(-1), 0);
  EXPECT_EQ(easeOut(0), 0);
  EXPECT_EQ(easeOut(1), 1);
  EXPECT_EQ(easeOut(2), 1);
  EXPECT_GT(easeOut(0.5f), 0.5f) << "fast at first, slow at the end";
  // Steps of 0.05 check that the curve never turns back; the last comparison reaches the clamped
  // end.
  for (float t = 0; t < 1; t += 0.05f) EXPECT_LE(easeOut(t), easeOut(t + 0.05f));
}

TEST(Motion, ABoardLightsWhenItCallsTheNextBallAndGoesOutAgain) {
  test::World w;
  ASSERT_TRUE(w.load(kBoard));
  Motion m;
  const Object& board = w.obj("board");
  double calledAt = -1;
  for (int i = 0; i < 240; ++i) {
    w.frames(1);
    double now = w.game->time().realTime;
    m.note(w.game->scene(), w.game->sceneLoads(), {}, now);
    // The second ball starts inactive, so its becoming active is the outward sign that the board
    // has made its call.
    bool on = w.obj("ikincitop").activeSelf();
    if (!on) {
      EXPECT_TRUE(m.glow().empty()) << "lit before any call, at " << now;
      continue;
    }
    if (calledAt < 0) {
      calledAt = now;
      ASSERT_EQ(m.glow().count(board.id()), 1u) << "not lit in the frame of its call";
      EXPECT_FLOAT_EQ(m.glow().at(board.id()), 1);
      EXPECT_EQ(m.glow().size(), 1u) << "only the board that called";
    } else if (now - calledAt < Motion::kBoardGlowSeconds - 1e-6) {
      // The light fades linearly from 1: halfway through kBoardGlowSeconds it should stand at 0.5.
      // The small margin in the condition above keeps rounding from deciding which side of the
      // limit a frame falls on.
      ASSERT_EQ(m.glow().count(board.id()), 1u) << "out too soon, at " << now - calledAt;
      EXPECT_NEAR(m.glow().at(board.id()), 1 - (now - calledAt) / Motion::kBoardGlowSeconds, 1e-4);
    } else {
      EXPECT_TRUE(m.glow().empty()) << "still lit " << now - calledAt << " s after its call";
    }
  }
  // Without this the test would pass even if no call ever came.
  EXPECT_GE(calledAt, 0) << "the ball never landed on the board";
}

// When each piece of the interface has come in, by what the frames show and when.
struct Entrance {
  const char* what;
  Motion::Level level;
  double seconds;
  // A pointer to the member that gives the progress, so one test body serves both banner and
  // panel.
  float (Motion::*in)(double) const;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes.
void PrintTo(const Entrance& e, std::ostream* os) {
  *os << e.what;
}

class Entrances : public ::testing::TestWithParam<Entrance> {};

TEST_P(Entrances, StartOutWhenShownAndAreWholeOnceTheirTimeIsUp) {
  const Entrance& e = GetParam();
  test::World w;
  ASSERT_TRUE(w.load(kBoard));
  Motion m;
  const Scene* s = w.game->scene();
  std::uint64_t loads = w.game->sceneLoads();
  EXPECT_FALSE(m.note(s, loads, {}, 0));
  // Before anything is shown the progress reads 1, not 0. The parentheses are needed, as a call
  // binds tighter than the member pointer operator.
  EXPECT_EQ((m.*e.in)(0), 1) << e.what << " drawn whole before it is shown";
  // Only a win makes note return true, so the panel's case expects false here.
  EXPECT_EQ(m.note(s, loads, e.level, 1), e.level.won) << e.what << ": the win is told once";
  EXPECT_EQ((m.*e.in)(1), 0) << e.what;
  float last = 0;
  // Starts one step after the showing at 1, where the value is 0, so that each sample can be
  // required to be strictly larger than the one before.
  for (double t = 1.02; t < 1 + e.seconds; t += 0.02) {
    EXPECT_FALSE(m.note(s, loads, e.level, t)) << e.what << ": the same win told again";
    float now = (m.*e.in)(t);
    EXPECT_GT(now, last) << e.what << " at " << t;
    EXPECT_LT(now, 1) << e.what << " at " << t;
    last = now;
  }
  m.note(s, loads, e.level, 1 + e.seconds);
  EXPECT_EQ((m.*e.in)(1 + e.seconds), 1) << e.what;
  // A new load starts afresh: no banner, no panel.
  m.note(s, loads + 1, {}, 3);
  EXPECT_EQ((m.*e.in)(3), 1) << e.what;
}

// The last argument names the cases, since GoogleTest allows no spaces in test names and the
// descriptions have them.
INSTANTIATE_TEST_SUITE_P(
    Interface, Entrances,
    ::testing::Values(
        Entrance{"the win banner", {true, false}, Motion::kBannerSeconds, &Motion::bannerIn},
        Entrance{"the play-again panel", {false, true}, Motion::kPanelSeconds, &Motion::panelIn}),
    [](const auto& p) { return p.param.level.won ? "Banner" : "PlayAgainPanel"; });

TEST(Motion, TheFirstSceneOpensPlainlyAndLaterOnesComeUpOutOfTheVeil) {
  test::World w;
  ASSERT_TRUE(w.load(kBoard));
  Motion m;
  const Scene* s = w.game->scene();
  std::uint64_t loads = w.game->sceneLoads();
  m.note(s, loads, {}, 0);
  EXPECT_EQ(m.veil(0), 0);
  EXPECT_FALSE(m.moving(0.01));
  // The scene pointer is the same as before; the raised load count alone marks a new scene.
  m.note(s, loads + 1, {}, 2);  // a restart is a new scene too
  EXPECT_EQ(m.veil(2), 1);
  EXPECT_TRUE(m.moving(2));
  EXPECT_GT(m.veil(2 + Motion::kVeilSeconds / 2), 0);
  // A linear fade would give exactly 0.5 at half time, so this requires a faster start.
  EXPECT_LT(m.veil(2 + Motion::kVeilSeconds / 2), 0.5f);
  EXPECT_EQ(m.veil(2 + Motion::kVeilSeconds), 0);
  EXPECT_FALSE(m.moving(2 + Motion::kVeilSeconds));
}

TEST(Motion, AWinsConfettiFliesUpFallsBackAndIsGoneAndTheLowTierThrowsFewer) {
  for (bool low : {false, true}) {
    Motion m;
    m.setLow(low);
    const std::vector<Color> balls = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    m.burst(270, 800, 0.5f, balls, 10);
    auto start = m.pieces(10);
    ASSERT_EQ(start.size(), std::size_t(low ? Motion::kBurstLow : Motion::kBurstHigh));
    int red = 0, blue = 0;
    for (auto& p : start) {
      EXPECT_FLOAT_EQ(p.x, 270);
      EXPECT_FLOAT_EQ(p.y, 800);
      // Counts exact colours, so both ball colours must appear unblended among the pieces.
      red += p.color.r == 1 && p.color.b == 0;
      blue += p.color.b == 1 && p.color.r == 0;
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
    // Every piece rises first and comes down later; highest some time in between.
    auto up = m.pieces(10.3), down = m.pieces(11.6);
    // Screen y grows downwards, so the highest piece has the smallest y; at least one must get
    // above 650.
    float highest = 800;
    for (std::size_t i = 0; i < up.size(); ++i) {
      EXPECT_LT(up[i].y, 800) << "piece " << i << " did not rise";
      // Comparing by index relies on pieces keeping their order between calls and on all of them
      // still being there after 1.6 seconds.
      EXPECT_GT(down[i].y, up[i].y) << "piece " << i << " did not fall back";
      highest = std::min(highest, up[i].y);
    }
    EXPECT_LT(highest, 800 - 150) << "a burst that hardly leaves its goal";
    EXPECT_TRUE(m.moving(11));
    EXPECT_TRUE(m.pieces(10 + Motion::kBurstSeconds + 0.01).empty());
    EXPECT_FALSE(m.moving(10 + Motion::kBurstSeconds + 0.01));
    // The same burst every time: reproducible runs draw the same pictures.
    Motion again;
    again.setLow(low);
    again.burst(270, 800, 0.5f, balls, 10);
    auto twice = again.pieces(10.3);
    for (std::size_t i = 0; i < up.size(); ++i) {
      // Exact equality is meant: the same arguments must give the same paths in a separate object.
      EXPECT_EQ(twice[i].x, up[i].x);
      EXPECT_EQ(twice[i].y, up[i].y);
    }
  }
}

}  // namespace
}  // namespace bc::frontend
