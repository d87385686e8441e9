// SPDX-License-Identifier: GPL-3.0-or-later
// Chain boards on a small scene: balls fall onto a board under gravity; the board's probe records
// how far each contact moved it, and the trace gives sounds and switched objects in order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/game.h"
#include "engine/level_roles.h"
#include "engine/object.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

constexpr float kTop = 0.25f;  // board and shelf surface
constexpr float kShelfX = 40;

// A ball waiting switched off on the shelf, away from the board.
json shelved(std::string_view name, int i) {
  // Places waiting balls in rows of five, 3 apart: i = 1 stands at x = 37, z = -4.5. The final
  // false keeps the ball switched off, so its release shows up as an active event.
  return ball(name, kShelfX - 6 + float(i % 5) * 3, -4.5f + float(i / 5) * 3, kTop, 0.2f, false);
}

// Builds a board carrying the chosen member and a contact probe, then appends the caller's
// objects. The bounce applies to the board alone; a ball that should bounce needs its own value.
json chainScene(std::string_view member, json fields, std::vector<json> objects,
                Vec3 boardRotation = {}, float bounce = 0) {
  json f = {{"m_MyAudioSource", "sfx1"}, {"m_MyAudioSources", "sfx2"}};
  // Merges the caller's references over the two sound fields; a repeated key takes the caller's
  // value.
  f.update(fields);
  json board = staticBox("board", {0, 0, 0}, {8, 0.5f, 8}, boardRotation, bounce);
  board["behaviours"] = {{{"class", member}, {"fields", f}}, {{"class", "contactprobe"}}};
  json all = {board, soundObject("sfx1", true, false), soundObject("sfx2", true, false),
              staticBox("shelf", {kShelfX, 0, 0}, {20, 0.5f, 20})};
  for (auto& o : objects) all.push_back(o);
  return {{"objects", all}};
}

void expectNear(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// Owns the world of one test. Load a scene containing an object named board before calling the
// other methods, because they look it up and use it directly.
struct Board {
  Board() : w(registerTestClasses) {}
  ContactProbe& probe() { return *w.obj("board").find<ContactProbe>(); }
  // The dips as the window reads them, through the board's role.
  int dips() {
    // Takes the first behaviour that plays the ChainBoard role, so the count is read through the
    // interface and not through the member's concrete class.
    for (auto& beh : w.obj("board").behaviours())
      if (auto* c = dynamic_cast<const ChainBoard*>(beh.get())) return c->dips();
    ADD_FAILURE() << "the board plays no chain board role";
    // No real count is negative, so a comparison with the expected dips fails as well.
    return -1;
  }
  std::vector<ContactProbe::Touch> touches(std::string_view name) { return probe().of(name); }
  // Runs the world until the probe has recorded at least one contact with the named ball. Tests
  // read touches(name)[0] after this.
  void landing(std::string_view name) {
    runUntil(
        w, [&] { return !touches(name).empty(); }, 300);
  }
  World w;
};

// --- callballeight: one dip and one pair of sounds per ball ----------------------------------

class FirstLanding : public testing::TestWithParam<float> {};

// Run once without bounce and once with it: the dip, sounds and release must be the same however
// often the ball touches the board again.
TEST_P(FirstLanding, DipsOnceReturnsAfterAQuarterSecondAndReleasesTheNextBall) {
  float bounce = GetParam();
  Board b;
  ASSERT_TRUE(b.w.load(
      chainScene("callballeight", {{"ikincitop", "ikincitop"}},
                 {ball("birincitop", 0, 0, kTop, 1.0f, true, bounce), shelved("ikincitop", 0)}, {},
                 bounce)
          .dump()));
  b.landing("birincitop");
  double landed = b.touches("birincitop")[0].time;
  // Board height after every frame until a while after the return.
  std::vector<std::pair<double, float>> heights;
  // The height is stored before the frame advances, so the first sample is the landing itself.
  // Three seconds cover the return and the later bounces.
  while (b.w.game->time().time < landed + 3) {
    heights.emplace_back(b.w.game->time().time, b.w.obj("board").position().y);
    b.w.frames(1);
  }

  // Read again after the loop, because touches returns a vector by value and the bounces came
  // later.
  auto t = b.touches("birincitop");
  if (bounce > 0) {
    // Without a second contact the loop over later contacts would check nothing and the bouncing
    // case would prove no more than the still one.
    EXPECT_GE(t.size(), 2u) << "the ball should bounce";
  }
  expectNear(t[0].moved, {0, -0.5f, 0}, "first contact");
  for (std::size_t i = 1; i < t.size(); ++i) expectNear(t[i].moved, {}, "later contact");
  // Samples earlier than a quarter second after landing must show -0.5, later ones 0. With a
  // landing at 0.40 the change comes at 0.65; the tiny margin counts a sample right on that moment
  // as returned.
  for (auto& [time, y] : heights)
    EXPECT_NEAR(y, time < landed + 0.25 - 1e-9 ? -0.5f : 0.0f, 1e-5) << "at " << time;
  EXPECT_EQ(soundCount(b.w, "sfx1"), 1);
  EXPECT_EQ(soundCount(b.w, "sfx2"), 1);
  auto sounds = events(b.w, "sound");
  // Stops the test before the indexing below if there are not exactly two sounds. The order
  // matters: sfx1 plays first.
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].line["object"], "sfx1");
  EXPECT_TRUE(b.w.obj("ikincitop").activeSelf());
  EXPECT_EQ(b.dips(), 1) << "a bounce is not a second call";
}

INSTANTIATE_TEST_SUITE_P(Bounce, FirstLanding, testing::Values(0.0f, 0.9f));

class NotAHandledBall : public testing::TestWithParam<const char*> {};

TEST_P(NotAHandledBall, ChangesNothing) {
  Board b;
  ASSERT_TRUE(b.w.load(chainScene("callballeight", {{"ikincitop", "ikincitop"}},
                                  {ball(GetParam(), 0, 0, kTop, 0.5f), shelved("ikincitop", 0)})
                           .dump()));
  b.landing(GetParam());
  b.w.frames(30);
  // Checks each contact as well as the final position, so a dip that had already come back by now
  // would still be noticed.
  for (auto& t : b.touches(GetParam())) expectNear(t.moved, {}, GetParam());
  expectNear(b.w.obj("board").position(), {}, "board");
  EXPECT_TRUE(events(b.w, "sound").empty());
  EXPECT_TRUE(events(b.w, "active").empty());
  EXPECT_EQ(b.dips(), 0);
}

// Two names that are not handled balls of this member, then two that miss a handled name by a
// capital letter or a trailing space. Matching must be exact.
INSTANTIATE_TEST_SUITE_P(Names, NotAHandledBall,
                         testing::Values("sekiztop", "artibir", "Birincitop", "ikincitop "));

// Ball 2 starts 0.3 higher than ball 1 and meets a board already 0.5 lower, so it lands a little
// later, while the first dip is still waiting to return.
TEST(ChainDip, TwoPendingDipsStackAndBothReturn) {
  Board b;
  ASSERT_TRUE(b.w.load(chainScene("callballeight",
                                  {{"ikincitop", "ikincitop"}, {"ucuncutopp", "ucuncutop"}},
                                  {ball("birincitop", -2, 0, kTop, 1.0f),
                                   ball("ikincitop", 2, 0, kTop, 1.3f), shelved("ucuncutop", 0)})
                           .dump()));
  // Collects distinct heights instead of frames: a new entry is added when the board has moved by
  // more than 1e-4 since the last one, so each plateau counts once.
  std::vector<float> levels = {0};
  while (b.w.game->time().time < 3) {
    b.w.frames(1);
    float y = b.w.obj("board").position().y;
    if (std::fabs(y - levels.back()) > 1e-4f) levels.push_back(y);
  }
  ASSERT_FALSE(b.touches("birincitop").empty());
  ASSERT_FALSE(b.touches("ikincitop").empty());
  double gap = b.touches("ikincitop")[0].time - b.touches("birincitop")[0].time;
  ASSERT_GT(gap, 0);
  // Guards the premise: with a gap of a quarter second or more the dips would not overlap and the
  // expected steps would be different.
  ASSERT_LT(gap, 0.25) << "the second ball must land while the first dip is pending";
  ASSERT_EQ(levels.size(), 5u);
  // Each return undoes its own 0.5. A return that put the board straight back to its rest position
  // would skip the second -0.5 and give four levels, not five.
  const float expected[] = {0, -0.5f, -1.0f, -0.5f, 0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(levels[i], expected[i], 1e-4) << "step " << i;
  EXPECT_TRUE(b.w.obj("ucuncutop").activeSelf());
  EXPECT_EQ(b.dips(), 2);
}

// --- the dip follows the board's own axes ----------------------------------------------------

struct TurnedCase {
  const char* what;
  Vec3 rotation;
  Vec3 start;
  Vec3 velocity;
  // Unit length, so that multiplying by the dip distance gives the expected movement.
  Vec3 down;  // the board's own down axis, worked out by hand
};

void PrintTo(const TurnedCase& c, std::ostream* os) {
  *os << c.what;
}

class TurnedBoard : public testing::TestWithParam<TurnedCase> {};

TEST_P(TurnedBoard, DipsAlongItsOwnDownAxisUnscaled) {
  const TurnedCase& c = GetParam();
  Board b;
  // The helper takes x, z, surface height and drop, so start.y is passed as the surface with a
  // drop of 0 to place the ball freely.
  json drop = ball("birincitop", c.start.x, c.start.z, c.start.y, 0);
  ASSERT_TRUE(b.w.load(chainScene("callballeight", {{"ikincitop", "ikincitop"}},
                                  {drop, shelved("ikincitop", 0)}, c.rotation)
                           .dump()));
  // Set after loading, since the body exists from then on. The upright board needs it: gravity
  // alone would not carry the ball sideways to its face, so it flies along +X at 8.
  b.w.obj("birincitop").body->setVelocity(c.velocity);
  b.landing("birincitop");
  // For the 40 degree tilt this is about (0.321, -0.383, 0). The length stays 0.5 whatever the
  // size of the box.
  expectNear(b.touches("birincitop")[0].moved, c.down * 0.5f, c.what);
  // Half a second outlasts the quarter-second return.
  runFor(b.w, 0.5);
  expectNear(b.w.obj("board").position(), {}, "board back at rest");
}

INSTANTIATE_TEST_SUITE_P(
    Boards, TurnedBoard,
    testing::Values(
        // Tilted 40 degrees about Z: down is (sin 40, -cos 40, 0).
        TurnedCase{"tilted", {0, 0, 40}, {0, 2.5f, 0}, {}, {0.6427876f, -0.7660444f, 0}},
        // On its side: the face looks along -X and the board dips along +X.
        TurnedCase{"on its side", {0, 0, 90}, {-3, 1, 0}, {8, 0, 0}, {1, 0, 0}}));

// --- callball: no once-flags ------------------------------------------------------------------

TEST(Callball, DipsAndSoundsOnEveryContactOfBallOneAndReleasesSilentlyFromBallThree) {
  Board b;
  ASSERT_TRUE(b.w.load(
      chainScene(
          "callball",
          {{"ikincitop", "ikincitop"}, {"ucuncutopp", "ucuncutop"}, {"dorttop", "dorttop"}},
          {ball("birincitop", -2, 0, kTop, 2.0f, true, 0.9f), ball("ucuncutop", 3, 2, kTop, 0.3f),
           shelved("ikincitop", 0), shelved("dorttop", 1)},
          {}, 0.9f)
          .dump()));
  // Long enough for the bouncy ball 1 to make several contacts, while ball 3 drops in from 0.3.
  runFor(b.w, 8);

  auto one = b.touches("birincitop");
  ASSERT_GE(one.size(), 3u);
  // The probe reports movement per contact, so each entry is a full 1.5 even when an earlier dip
  // is still pending.
  for (auto& t : one) expectNear(t.moved, {0, -1.5f, 0}, "ball 1 contact");
  // Equal to ball 1's contacts alone, which also shows that ball 3 added no sound although it
  // touched the board.
  EXPECT_EQ(soundCount(b.w, "sfx1"), int(one.size()));
  EXPECT_EQ(soundCount(b.w, "sfx2"), int(one.size()));
  ASSERT_FALSE(b.touches("ucuncutop").empty());
  for (auto& t : b.touches("ucuncutop")) expectNear(t.moved, {}, "ball 3 contact");
  EXPECT_TRUE(b.w.obj("ikincitop").activeSelf());
  EXPECT_TRUE(b.w.obj("dorttop").activeSelf());
  // A ball on this board keeps it dipping: each return meets the ball again. Take it away and
  // every pending dip comes back.
  b.w.obj("birincitop").setActive(false);
  runFor(b.w, 0.5);
  expectNear(b.w.obj("board").position(), {}, "board back at rest");
}

// --- callballfive: the landed ball loses its launcher --------------------------------------------

struct LauncherCase {
  // Counted from 1. The test also uses the following ball, so with three names this may be 1 or 2.
  int ball;
  bool hasLauncher;
};

void PrintTo(const LauncherCase& c, std::ostream* os) {
  *os << "ball " << c.ball << (c.hasLauncher ? " with" : " without") << " launcher";
}

class CallballFive : public testing::TestWithParam<LauncherCase> {};

TEST_P(CallballFive, RemovesTheWaitingLauncherAndReleasesTheNextBallEitherWay) {
  const LauncherCase& c = GetParam();
  const char* names[] = {"birincitop", "ikincitop", "ucuncutop"};
  // Runs parallel to names; the third field has a double p while its object does not.
  const char* fields[] = {"birincitop", "ikincitop", "ucuncutopp"};
  json landed = ball(names[c.ball - 1], 0, 0, kTop, 0.5f);
  if (c.hasLauncher) landed["behaviours"] = {{{"class", "topkodu"}}};
  json next = shelved(names[c.ball], 0);
  // The waiting ball carries a launcher too, to show that removal reaches the landed ball and not
  // its successor.
  next["behaviours"] = {{{"class", "topkodu"}}};
  Board b;
  ASSERT_TRUE(b.w.load(
      chainScene("callballfive",
                 {{fields[c.ball - 1], names[c.ball - 1]}, {fields[c.ball], names[c.ball]}},
                 {landed, next})
          .dump()));
  // Confirms the starting state. If the launcher were already gone, finding none after the landing
  // would prove nothing.
  ASSERT_EQ(b.w.obj(names[c.ball - 1]).find("topkodu") != nullptr, c.hasLauncher);
  b.landing(names[c.ball - 1]);
  // Gives the removal two frames to take effect before the launcher is looked up again.
  b.w.frames(2);

  EXPECT_EQ(b.w.obj(names[c.ball - 1]).find("topkodu"), nullptr);
  EXPECT_NE(b.w.obj(names[c.ball]).find("topkodu"), nullptr);  // only the landed ball's goes
  EXPECT_TRUE(b.w.obj(names[c.ball]).activeSelf());
  expectNear(b.touches(names[c.ball - 1])[0].moved, {0, -1, 0}, "dip");
}

// Ball 2 comes without a launcher: having nothing to remove must not stop the dip or the release
// of ball 3.
INSTANTIATE_TEST_SUITE_P(Launchers, CallballFive,
                         testing::Values(LauncherCase{1, true}, LauncherCase{2, false}));

// --- callballten: ball 9 switches on the sondurucu objects, then its numbered object off ---------

TEST(CallballTen, BallNineSwitchesTheSevenOnThenDokuzOff) {
  // Lists sondurucuf before sondurucufv, unlike the expected result below, so the order in which
  // objects are created cannot produce the right answer by accident.
  const char* sondurucu[] = {"sondurucuo",  "sondurucut",   "sondurucutr", "sondurucuf",
                             "sondurucufv", "sondurucusix", "sondurucusv"};
  // These strings serve as both field and object names and must match exactly; the sixth ends in a
  // dotless ı, not a plain i.
  const char* numbered[] = {"bir", "iki", "uc", "dort", "bes", "altı", "yedi", "sekiz", "dokuz"};
  json fields = {{"ontop", "ontop"}};
  std::vector<json> objects = {ball("dokuztop", 0, 0, kTop, 0.5f), shelved("ontop", 0)};
  for (const char* s : sondurucu) {
    fields[s] = s;
    // Starts switched off, and the numbered objects start on, so each expected switch is a real
    // change of state.
    objects.push_back(marker(s, false));
  }
  for (const char* n : numbered) {
    fields[n] = n;
    objects.push_back(marker(n, true));
  }
  Board b;
  ASSERT_TRUE(b.w.load(chainScene("callballten", fields, objects).dump()));
  b.landing("dokuztop");
  b.w.frames(2);

  std::vector<std::pair<std::string, bool>> switched;
  for (auto& e : events(b.w, "active")) switched.emplace_back(e.line["object"], e.line["value"]);
  // The next ball comes first, then the seven, then the landed ball's own number. The other eight
  // numbered objects must not appear, since the whole list is compared.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"ontop", true},        {"sondurucuo", true},  {"sondurucut", true},
      {"sondurucutr", true},  {"sondurucufv", true}, {"sondurucuf", true},
      {"sondurucusix", true}, {"sondurucusv", true}, {"dokuz", false}};
  EXPECT_EQ(switched, expected);
  auto contact = contactEvent(b.w, "dokuztop");
  // The contact's own trace entry comes after the switches it caused, so a lower index shows that
  // none was put off to a later frame.
  for (auto& e : events(b.w, "active")) EXPECT_LT(e.index, contact->index) << "all in the contact";
}

}  // namespace
}  // namespace bc::test
