// SPDX-License-Identifier: GPL-3.0-or-later
// Every chain activator checked against its row of the member table: its fields by name, and what
// each of its balls does when it really lands on the board.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "play/chain.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

// One row states what a chain member must declare and what its balls must do. Balls 1 to n - 1 are
// the handled ones; ball n has no successor and must change nothing.
struct ChainRow {
  const char* name;
  int n;
  // Distance the board moves down on a dipping contact; the tests expect moved.y to be -d.
  float d;
  // The tests below read just whether this is 0: zero means no once-flags, so a ball acts on each
  // contact instead of its first.
  char series;  // 'A', 'B', 'C'; 0 for callball
  // Field name for ball 20, which differs between members. Rows with n below 20 leave it empty
  // because ballField is not asked for that ball.
  const char* ball20;
  // The ball that switches the sondurucu objects on. Zero matches no ball, as balls count from 1.
  int sondurucuBall;
  std::vector<std::string> sondurucu;  // in switch-on order
  // When set, handled ball k switches off numbered object k, and the member declares n - 1 such
  // fields.
  bool numberedOff;
  bool removesLauncher;
};

// Order matters here: sondurucufv comes before sondurucuf, the reverse of kFive. The trace of
// switched objects is compared with this list element by element.
const std::vector<std::string> kSeven = {"sondurucuo", "sondurucut",   "sondurucutr", "sondurucufv",
                                         "sondurucuf", "sondurucusix", "sondurucusv"};
const std::vector<std::string> kFive = {"sondurucuo", "sondurucut", "sondurucutr", "sondurucuf",
                                        "sondurucufv"};

// Reading a row: in callballthree, ball 2 moves the board down 1.5, releases ball 3 and switches
// on sondurucuo, then sondurucut. Ball 1 dips and releases ball 2 but touches no sondurucu object.
const ChainRow kRows[] = {
    {"callballtwo", 2, 0.5f, 'C', "", 0, {}, false, false},
    {"callballthree", 3, 1.5f, 'C', "", 2, {"sondurucuo", "sondurucut"}, false, false},
    {"uctopcagirma", 3, 0.5f, 'C', "", 0, {}, false, false},
    {"callballfour", 4, 0.5f, 'C', "", 0, {}, false, false},
    {"callballfive", 5, 1, 'A', "", 0, {}, false, true},
    {"callballsix", 6, 1, 'A', "", 0, {}, false, false},
    {"callballsevven", 7, 0.5f, 'A', "", 0, {}, false, false},
    {"callballeight", 8, 0.5f, 'A', "", 0, {}, false, false},
    {"callballnine", 9, 1, 'A', "", 0, {}, false, false},
    {"callballten", 10, 1.5f, 'B', "", 9, kSeven, true, false},
    {"callballtenn", 10, 0.5f, 'A', "", 0, {}, false, false},
    {"callballeleven", 11, 1, 'A', "", 0, {}, false, false},
    {"callballtwelve", 12, 1, 'A', "", 0, {}, false, false},
    {"callballthirteen", 13, 1, 'A', "", 0, {}, false, false},
    {"callballfourteen", 14, 1, 'A', "", 0, {}, false, false},
    {"callballfifteen", 15, 1, 'A', "", 0, {}, false, false},
    {"callballsixteen", 16, 1, 'A', "", 0, {}, false, false},
    {"callballseventeen", 17, 1, 'A', "", 0, {}, false, false},
    {"callballeighteen", 18, 1, 'A', "", 0, {}, false, false},
    {"callballnineteen", 19, 1, 'A', "", 0, {}, false, false},
    {"callballtwenty", 20, 1.5f, 'B', "yirmi", 0, {}, true, false},
    {"callballtwentyy", 20, 1, 'A', "yirmitop", 0, {}, false, false},
    {"callball", 20, 1.5f, 0, "yirmi", 2, kFive, false, false},
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in
// failures instead of its raw bytes.
void PrintTo(const ChainRow& r, std::ostream* os) {
  *os << r.name;
}

// The code's own tables of object names: what a member declares is checked against them.
std::string numbered(int k) {
  // The table starts at index 0 while balls count from 1, so k must be at least 1.
  return std::string(play::kNumberedNames[std::size_t(k - 1)]);
}

// Maps a ball number to the member's field name, which is not always the object's name: the field
// for ball 3 ends in a double p.
std::string ballField(const ChainRow& r, int j) {
  if (j == 3) return "ucuncutopp";
  if (j == 20) return r.ball20;
  return std::string(core::ballName(j));
}

// The fields a member declares, in order.
std::vector<std::string> expectedFields(const ChainRow& r) {
  std::vector<std::string> f = {"m_MyAudioSource", "m_MyAudioSources"};
  // Ball 1 is in play from the start, so nothing needs a reference to release it. The
  // launcher-removing member declares it as well, giving callballfive balls 1 to 5.
  for (int j = r.removesLauncher ? 1 : 2; j <= r.n; ++j) f.push_back(ballField(r, j));
  std::set<std::string> used(r.sondurucu.begin(), r.sondurucu.end());
  // Walks the code's own name table, so the declared order comes from there and not from the row's
  // switch-on order.
  for (std::string_view s : play::kSondurucuNames)
    if (used.count(std::string(s))) f.emplace_back(s);
  if (r.numberedOff)
    for (int k = 1; k < r.n; ++k) f.push_back(numbered(k));
  return f;
}

constexpr float kTop = 0.25f;
constexpr float kShelfX = 40;

// All n balls: ball k above the board, the others switched off on the shelf. Every reference
// set, sondurucu objects off, numbered objects on, and for the launcher-removing member a
// stand-in launcher on every ball.
json memberScene(const ChainRow& r, int k) {
  // Grows as the objects below are created, and is attached to the board at the end once every
  // reference is known.
  json fields = {{"m_MyAudioSource", "sfx1"}, {"m_MyAudioSources", "sfx2"}};
  json board = staticBox("board", {0, 0, 0}, {8, 0.5f, 8});
  json objects = {board, soundObject("sfx1", true, false), soundObject("sfx2", true, false),
                  staticBox("shelf", {kShelfX, 0, 0}, {20, 0.5f, 20})};
  for (int j = 1; j <= r.n; ++j) {
    std::string name(core::ballName(j));
    // Ball k starts 0.5 above the board's centre. The others stand in a grid of five columns, 3
    // apart: ball 7 gets x = 40 - 6 + 6 = 40 and z = -6 + 3 = -3.
    json b = j == k ? ball(name, 0, 0, kTop, 0.5f)
                    : ball(name, kShelfX - 6 + float(j % 5) * 3, -6 + float(j / 5) * 3, kTop, 0.2f,
                           false);
    if (r.removesLauncher) b["behaviours"] = {{{"class", "topkodu"}}};
    objects.push_back(b);
    // Keyed by field name but holding the object name, which differ for ball 3.
    if (j >= 2 || r.removesLauncher) fields[ballField(r, j)] = name;
  }
  for (auto& s : r.sondurucu) {
    objects.push_back(marker(s, false));
    fields[s] = s;
  }
  if (r.numberedOff)
    for (int j = 1; j < r.n; ++j) {
      objects.push_back(marker(numbered(j), true));
      fields[numbered(j)] = numbered(j);
    }
  // Relies on the board being the first object in the list.
  objects[0]["behaviours"] = {{{"class", r.name}, {"fields", fields}}, {{"class", "contactprobe"}}};
  return {{"objects", objects}};
}

class ChainMember : public testing::TestWithParam<ChainRow> {};

TEST_P(ChainMember, DeclaresTheFieldsOfItsRow) {
  const ChainRow& r = GetParam();
  World w;
  const ClassInfo* c = w.registry.find(r.name);
  ASSERT_NE(c, nullptr);
  std::vector<std::string> names;
  for (auto& f : c->fields) {
    names.push_back(f.name);
    EXPECT_EQ(f.kind, FieldKind::Ref) << f.name;
    bool sound = f.name == "m_MyAudioSource" || f.name == "m_MyAudioSources";
    EXPECT_EQ(f.needs, sound ? Needs::Sound : Needs::Object) << f.name;
  }
  // Compared as vectors, so a field in the wrong place fails just like an absent one.
  EXPECT_EQ(names, expectedFields(r));
  EXPECT_NE(c->method("crass"), nullptr);
  // Equality, not a bit test: a member that gains a second hook fails here.
  EXPECT_EQ(c->hooks, unsigned(kHookContact));
}

TEST_P(ChainMember, EachHandledBallDipsSoundsAndReleasesAsItsRowSays) {
  const ChainRow& r = GetParam();
  const bool everyContact = r.series == 0;
  for (int k = 1; k < r.n; ++k) {
    SCOPED_TRACE(testing::Message() << "ball " << k);
    std::string name(core::ballName(k));
    // A fresh world for each ball keeps once-flags, sounds and trace events of one pass out of the
    // next.
    World w(registerTestClasses);
    ASSERT_TRUE(w.load(memberScene(r, k).dump()));
    auto& probe = *w.obj("board").find<ContactProbe>();
    runUntil(
        w, [&] { return !probe.of(name).empty(); }, 300);
    // Leaves time for bounces, so that contacts after the first are checked too.
    runFor(w, 1);

    // On callball, balls from 3 on release their successor without a dip or a sound.
    bool dips = !everyContact || k <= 2;
    auto touches = probe.of(name);
    for (std::size_t i = 0; i < touches.size(); ++i) {
      // For callballnine the first contact expects -1 and a second one 0; for callball, ball 2
      // expects -1.5 on each contact.
      float expected = dips && (i == 0 || everyContact) ? -r.d : 0;
      EXPECT_NEAR(touches[i].moved.y, expected, 1e-4) << "contact " << i;
      EXPECT_NEAR(std::fabs(touches[i].moved.x) + std::fabs(touches[i].moved.z), 0, 1e-4);
    }
    int sounds = !dips ? 0 : everyContact ? int(touches.size()) : 1;
    EXPECT_EQ(soundCount(w, "sfx1"), sounds);
    EXPECT_EQ(soundCount(w, "sfx2"), sounds);

    for (int j = 1; j <= r.n; ++j) {
      if (j == k) continue;
      // Ball k was active from the start and is skipped; of the rest, just its direct successor
      // may have woken.
      EXPECT_EQ(w.obj(core::ballName(j)).activeSelf(), j == k + 1) << "ball " << j;
    }
    std::vector<std::string> ordered;
    // Keeps events whose object name starts with sondurucu, which drops the ball release and the
    // numbered objects from the same trace.
    for (auto& e : events(w, "active"))
      if (e.line["object"].get<std::string>().rfind("sondurucu", 0) == 0)
        ordered.push_back(e.line["object"]);
    EXPECT_EQ(ordered, k == r.sondurucuBall ? r.sondurucu : std::vector<std::string>{});
    for (int j = 1; r.numberedOff && j < r.n; ++j) {
      EXPECT_EQ(w.obj(numbered(j)).activeSelf(), j != k) << numbered(j);
    }
    for (int j = 1; r.removesLauncher && j <= r.n; ++j) {
      // Both sides are booleans: the launcher must be gone from the landed ball and still be on
      // every other one.
      EXPECT_EQ(w.obj(core::ballName(j)).find("topkodu") == nullptr, j == k) << "ball " << j;
    }
  }
}

TEST_P(ChainMember, TheLastBallAndTheExtraBallChangeNothing) {
  const ChainRow& r = GetParam();
  std::string last(core::ballName(r.n));
  World w(registerTestClasses);
  json scene = memberScene(r, r.n);
  // Placed off centre so that it lands on the board beside the last ball without hitting it.
  scene["objects"].push_back(ball("artibir", 2, 2, kTop, 0.5f));
  ASSERT_TRUE(w.load(scene.dump()));
  auto& probe = *w.obj("board").find<ContactProbe>();
  runUntil(
      w, [&] { return !probe.of(last).empty() && !probe.of("artibir").empty(); }, 300);
  w.frames(30);
  for (auto& t : probe.touches) EXPECT_NEAR(t.moved.y, 0, 1e-6) << t.other;
  EXPECT_TRUE(events(w, "sound").empty());
  EXPECT_TRUE(events(w, "active").empty());
}

// The row name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ChainMember, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<ChainRow>& i) { return i.param.name; });

TEST(ChainFamily, EveryMemberOfTheTableIsRegistered) {
  World w;
  for (const ChainRow& r : kRows) EXPECT_NE(w.registry.find(r.name), nullptr) << r.name;
  // Catches a row dropped from or added to the table; update the number along with the rows.
  EXPECT_EQ(std::size(kRows), 23u);
}

}  // namespace
}  // namespace bc::test
