// SPDX-License-Identifier: GPL-3.0-or-later
// Every contact-counting goal floor checked against its row of the member table: what is
// registered, and what real balls falling onto it do to the count, the win, the timers, the
// named ball's launcher and the sondurucu objects.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/goal_floor.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

struct Row {
  const char* name;
  int n;
  int kayit;
  const char* named;
  double namedDelay;
  double eachDelay;  // 0: tagged contacts start no timer
  bool disablesLauncher;
  const char* win;
  bool sound;
  std::vector<std::string> off;  // switched off with the panel, in order
  float timeScale;               // set by the named ball; 0: none
  bool killEachFrame;
  std::vector<std::string> fields;  // declared order
};

const std::vector<std::string> kThree = {"sondurucuo", "sondurucut", "sondurucutr"};
const std::vector<std::string> kFive = {"sondurucuo", "sondurucut", "sondurucutr", "sondurucuf",
                                        "sondurucufv"};
const std::vector<std::string> kSeven = {"sondurucuo",  "sondurucut",   "sondurucutr", "sondurucuf",
                                         "sondurucufv", "sondurucusix", "sondurucusv"};

std::vector<std::string> declared(std::vector<std::string> head, const std::vector<std::string>& s,
                                  std::vector<std::string> tail) {
  head.insert(head.end(), s.begin(), s.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const std::vector<std::string> kHead = {"kayit", "die", "nextlevbut", "Play_again"};

// clang-format off
const Row kRows[] = {
    // name                      N   kayit named        delay each launcher win object         sound  switched off scale frame
    {"zemincallballfourslashtwo",  4,  7, "dorttop",   15,   0,   true,    "nextlevbut",      true,  kThree,      0,    false,
     declared(kHead, kThree, {"dorttop", "m_MyAudioSource"})},
    {"zemincallballfiveslashtwo",  5,  9, "bestop",    15,   0,   true,    "nextlevbut",      true,  kFive,       0,    false,
     declared(kHead, kFive, {"bestop", "m_MyAudioSource"})},
    {"zemincallballten",          10, 13, "ontop",     15,   15,  true,    "nextlevbut",      true,  kSeven,      4,    false,
     declared(kHead, kSeven, {"ontop", "m_MyAudioSource"})},
    {"zemincallballtwenty",       20, 15, "yirmitop",  15,   15,  true,    "nextlevbut",      true,  {},          0,    false,
     declared(kHead, {}, {"yirmitop", "m_MyAudioSource"})},
    {"zeminlevikii",               3,  3, "ucuncutop", 15,   0,   true,    "nextlevbut",      true,  kFive,       0,    false,
     declared(kHead, kFive, {"ucuncutop", "m_MyAudioSource"})},
    {"zeminlevuc",                 4,  4, "dorttop",   15,   0,   false,   "nextlevelbutton", false, {},          0,    false,
     {"kayit", "die", "Play_again", "nextlevelbutton"}},
    {"zeminlevdort",               5,  5, "bestop",    15,   0,   false,   "leveldorttopu",   false, {},          0,    false,
     {"kayit", "die", "leveldorttopu", "Play_again"}},
    {"zeminlevbes",                6,  5, "altıtop",   15,   0,   false,   "leveldorttopu",   false, {},          0,    false,
     {"kayit", "die", "leveldorttopu", "Play_again"}},
    {"zeminscr",                   2,  2, "ikincitop", 10,   0,   false,   "nextlevbutt",     false, {},          0,    true,
     {"kayit", "die", "nextlevbutt", "Play_again"}},
};
// clang-format on

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

constexpr float kFloorTop = 0.25f;
// Not the levels' 4, so that a member that sets the time scale shows it.
constexpr float kTestTimeScale = 3;
constexpr double kFrame = kTestTimeScale / 60.0;
constexpr double kTol = 1e-6;

bool isSondurucu(const std::string& f) {
  return f.rfind("sondurucu", 0) == 0;
}

// The floor with every declared field set: the win object "win", the panel "again", the sound
// "winsound", each sondurucu object under its own name (switched on, as the chain leaves them),
// and the named-ball reference to a waiting ball "waiting" whose sontop has not shot. `drops`
// fall onto the floor side by side.
json memberScene(const Row& r, int die, const std::vector<json>& drops) {
  json f = {{"die", die}};
  json objects = json::array();
  for (const std::string& field : r.fields) {
    if (field == r.win) {
      f[field] = "win";
    } else if (field == "Play_again") {
      f[field] = "again";
    } else if (field == "m_MyAudioSource") {
      f[field] = "winsound";
    } else if (field == r.named) {
      f[field] = "waiting";
    } else if (isSondurucu(field)) {
      f[field] = field;
      objects.push_back(marker(field, true));
    }
  }
  json floor = staticBox("floor", {0, 0, 0}, {16, 0.5f, 16});
  floor["behaviours"] = {{{"class", r.name}, {"fields", f}}, {{"class", "contactprobe"}}};
  json waiting = marker("waiting", false);
  waiting["behaviours"] = {{{"class", "sontop"}}};
  for (json o : {floor, marker("win", false), marker("again", false),
                 soundObject("winsound", false, true), waiting})
    objects.push_back(o);
  for (std::size_t i = 0; i < drops.size(); ++i) {
    json b = drops[i];
    b["position"][0] = -4.0f + 4.0f * float(i);
    objects.push_back(b);
  }
  return {{"objects", objects}};
}

class Member {
 public:
  Member(const Row& r, int die, const std::vector<json>& drops) : w(registerTestClasses) {
    ok = w.load(memberScene(r, die, drops).dump());
    if (ok) w.game->setTimeScale(kTestTimeScale);
  }
  core::GoalFloorBase& floor() { return *w.obj("floor").find<core::GoalFloorBase>(); }
  ContactProbe& probe() { return *w.obj("floor").find<ContactProbe>(); }
  // Runs until `name` touches the floor, then `after` game-clock seconds more; its touch time.
  double land(std::string_view name, double after) {
    runUntil(
        w, [&] { return !probe().of(name).empty(); }, 300);
    if (probe().of(name).empty()) return 0;
    double t = probe().of(name)[0].time;
    runFor(w, after);
    return t;
  }
  // Disabled, never removed.
  bool launcherEnabled() {
    Behaviour* b = w.obj("waiting").find("sontop");
    EXPECT_NE(b, nullptr) << "the sontop is gone";
    return b && b->enabled();
  }

  World w;
  bool ok = false;
};

json dropped(std::string_view name, std::string_view tag = "toplar") {
  return ball(name, 0, 0, kFloorTop, 0.5f, true, 0, tag);
}

class CountingFloorMember : public testing::TestWithParam<Row> {};

TEST_P(CountingFloorMember, RegistersTheDeclaredFieldsTheCheckAndItsHooks) {
  const Row& r = GetParam();
  World w;
  const ClassInfo* c = w.registry.find(r.name);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->fields.size(), r.fields.size());
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const std::string& name = r.fields[i];
    EXPECT_EQ(c->fields[i].name, name);
    bool isInt = name == "kayit" || name == "die";
    EXPECT_EQ(c->fields[i].kind, isInt ? FieldKind::Int : FieldKind::Ref) << name;
    EXPECT_EQ(c->fields[i].needs, name == "m_MyAudioSource" ? Needs::Sound : Needs::Object) << name;
  }
  ASSERT_EQ(c->methods.size(), 1u);
  EXPECT_EQ(c->methods[0].name, "againp");
  EXPECT_EQ(c->hooks, kHookContact | (r.killEachFrame ? kHookUpdate : 0u));
}

// One short of N, ball 1 lands: its tagged block completes the count and wins in the contact.
TEST_P(CountingFloorMember, ATaggedContactThatCompletesTheCountWinsAtOnce) {
  const Row& r = GetParam();
  Member m(r, r.n - 1, {dropped("birincitop")});
  ASSERT_TRUE(m.ok);
  m.land("birincitop", 20);

  EXPECT_EQ(m.floor().die, r.n);
  EXPECT_EQ(m.floor().kayit, r.kayit);
  auto contact = contactEvent(m.w, "birincitop");
  ASSERT_TRUE(contact);
  auto win = activeEvents(m.w, "win", true);
  ASSERT_EQ(win.size(), 1u);
  EXPECT_LT(win[0].index, contact->index);
  auto sound = activeEvents(m.w, "winsound", true);
  ASSERT_EQ(sound.size(), r.sound ? 1u : 0u);
  if (r.sound) {
    EXPECT_GT(sound[0].index, win[0].index);
    EXPECT_LT(sound[0].index, contact->index);
  }
  auto writes = events(m.w, "store");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].line["value"], r.kayit);

  // Kill's line in the contact; zeminscr's every-frame Kill adds one per frame.
  std::map<std::uint64_t, int> logs;
  for (auto& e : events(m.w, "log"))
    if (e.line["text"] == "next level") logs[e.frame]++;
  EXPECT_GE(logs.begin()->first, contact->frame);
  int each = r.killEachFrame ? 1 : 0;
  for (std::uint64_t f = contact->frame; f < m.w.game->time().frameCount; ++f)
    EXPECT_EQ(logs[f], each + (f == contact->frame ? 1 : 0)) << "frame " << f;

  // A check from an every-contact timer finds the level won: no panel.
  EXPECT_TRUE(activeEvents(m.w, "again").empty());
  for (const std::string& s : r.off) EXPECT_TRUE(m.w.obj(s).activeSelf()) << s;
  EXPECT_EQ(m.launcherEnabled(), !r.disablesLauncher);
  EXPECT_EQ(m.w.game->timeScale(), kTestTimeScale);
}

// Two short of N, the named ball lands: the tagged block leaves the count one short, the name
// block makes it N untested, and the named ball's check wins (zeminscr: its frame hook does).
TEST_P(CountingFloorMember, TheNamedBallCountsTwiceAndItsCheckFindsTheWin) {
  const Row& r = GetParam();
  Member m(r, r.n - 2, {dropped(r.named)});
  ASSERT_TRUE(m.ok);
  double landed = m.land(r.named, r.namedDelay + 3);

  EXPECT_EQ(m.floor().die, r.n);
  auto contact = contactEvent(m.w, r.named);
  ASSERT_TRUE(contact);
  auto win = activeEvents(m.w, "win", true);
  ASSERT_EQ(win.size(), 1u);
  if (r.killEachFrame) {
    EXPECT_GT(win[0].index, contact->index);
    EXPECT_EQ(win[0].frame, contact->frame);
  } else {
    EXPECT_GE(win[0].time, landed + r.namedDelay - kTol);
    EXPECT_LE(win[0].time, landed + r.namedDelay + kFrame + kTol);
    EXPECT_EQ(m.w.logCount("next level"), 0) << "the check wins without a log line";
  }
  EXPECT_EQ(activeEvents(m.w, "winsound", true).size(), r.sound ? 1u : 0u);
  EXPECT_EQ(events(m.w, "store").size(), 1u);
  EXPECT_TRUE(activeEvents(m.w, "again").empty());
  EXPECT_EQ(m.w.game->timeScale(), r.timeScale > 0 ? r.timeScale : kTestTimeScale);
}

// The named ball alone adds 2 to a count that then misses N (from 0, or from 1 where N is 2, so
// that zeminscr wins in the contact and passes N): its check switches the panel on and then the
// sondurucu objects off, in the row's order.
TEST_P(CountingFloorMember, AShortCheckShowsThePanelAndSwitchesTheSondurucuObjectsOff) {
  const Row& r = GetParam();
  int from = r.n == 2 ? 1 : 0;
  Member m(r, from, {dropped(r.named)});
  ASSERT_TRUE(m.ok);
  double landed = m.land(r.named, r.namedDelay + 3);

  EXPECT_EQ(m.floor().die, from + 2);
  auto again = activeEvents(m.w, "again", true);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_GE(again[0].time, landed + r.namedDelay - kTol);
  EXPECT_LE(again[0].time, landed + r.namedDelay + kFrame + kTol);
  std::vector<std::string> offOrder;
  for (auto& e : events(m.w, "active"))
    if (e.line["value"] == false) {
      EXPECT_GT(e.index, again[0].index);
      offOrder.push_back(e.line["object"]);
    }
  EXPECT_EQ(offOrder, r.off);
  // Only the tagged block's count is tested: it reaches N here only from 1.
  EXPECT_EQ(activeEvents(m.w, "win").size(), from + 1 == r.n ? 1u : 0u);
}

// From 0, ball 1 lands beside an untagged block: only the tagged contact counts, and only the
// members that time every tagged contact show the panel after it.
TEST_P(CountingFloorMember, OnlyTaggedContactsCountAndSomeStartATimer) {
  const Row& r = GetParam();
  Member m(r, 0, {dropped("birincitop"), dropped("kutu", "Untagged")});
  ASSERT_TRUE(m.ok);
  double landed = m.land("birincitop", 25);

  EXPECT_FALSE(m.probe().of("kutu").empty());
  EXPECT_EQ(m.floor().die, 1);
  auto again = activeEvents(m.w, "again", true);
  if (r.eachDelay > 0) {
    ASSERT_EQ(again.size(), 1u);
    EXPECT_GE(again[0].time, landed + r.eachDelay - kTol);
    EXPECT_LE(again[0].time, landed + r.eachDelay + kFrame + kTol);
  } else {
    EXPECT_TRUE(again.empty());
  }
  EXPECT_EQ(m.launcherEnabled(), !r.disablesLauncher);
}

INSTANTIATE_TEST_SUITE_P(Table, CountingFloorMember, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& i) { return i.param.name; });

TEST(CountingFloorFamily, ZeminlevikiHasNoFieldsAndOnlyAContactHook) {
  World w;
  for (const Row& r : kRows) EXPECT_NE(w.registry.find(r.name), nullptr) << r.name;
  const ClassInfo* c = w.registry.find("zeminleviki");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->fields.empty());
  EXPECT_TRUE(c->methods.empty());
  EXPECT_EQ(c->hooks, unsigned(kHookContact));
}

}  // namespace
}  // namespace bc::test
