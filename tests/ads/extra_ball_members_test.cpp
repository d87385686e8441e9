// SPDX-License-Identifier: GPL-3.0-or-later
// Every extra-ball floor checked against its own copy of the member table: what is registered, how
// each ball, landing for real, is counted and tested, the two play-again checks and their delay,
// the extra step on ball N, and which reward state lets which button be pressed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ads/extra_ball.h"
#include "ads/rewarded.h"
#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

struct Row {
  const char* name;
  int n;
  int ctBalls;  // balls 1..ctBalls are CT, the rest TC
  double delay;
  const char* manager;
  bool slowsOnLast;  // ball N sets the time scale to 3
  int deyBall;
};

const Row kRows[] = {
    {"zemincallballnineodullureklam", 9, 3, 15, "admobmanager", false, 0},
    {"zemincallballten1odullureklam", 10, 3, 15, "admobmanager32", false, 0},
    {"zemincallballelevenodullureklam", 11, 3, 20, "admobmanager30", false, 0},
    {"zemincallballtwelveodullureklam", 12, 3, 15, "admobmanager54", true, 0},
    {"zemincallballfourteenodullureklam", 14, 3, 20, "admobmanager47", false, 13},
    {"zemincallballsixteenodullureklam", 16, 3, 23, "admobmanager56", false, 0},
    {"zemincallballeighteenodulreklami", 18, 3, 23, "admobmanager57", false, 0},
    {"zemincallballnineteenodulreklam", 19, 3, 15, "admobmanager58", true, 0},
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

constexpr float kFloorTop = 0.25f;
constexpr float kTimeScale = 4;
constexpr double kFrame = kTimeScale / 60.0;

json memberScene(const Row& r, json fields, const std::vector<std::string>& drops,
                 float bounce = 0) {
  json f = {{"nextlevbut", "next"},          {"Play_again", "again"}, {"Play_againfirst", "first"},
            {"m_MyAudioSource", "winsound"}, {"istek", "istek"},      {"hazir", "hazir"}};
  f.update(fields);
  json floor = staticBox("floor", {0, 0, 0}, {14, 0.5f, 14}, {}, bounce);
  floor["behaviours"] = {{{"class", r.name}, {"fields", f}}, {{"class", "contactprobe"}}};
  json objects = {floor,
                  marker("next", false),
                  marker("again", false),
                  marker("first", false),
                  soundObject("winsound", false, true),
                  {{"name", "istek"}, {"button", {{"interactable", false}}}},
                  {{"name", "hazir"}, {"button", {{"interactable", false}}}}};
  for (std::size_t i = 0; i < drops.size(); ++i)
    objects.push_back(ball(drops[i], -4.5f + 3.0f * float(i), 0, kFloorTop, 0.5f + 1.5f * float(i),
                           true, bounce));
  return {{"objects", objects}};
}

int logsOf(const World& w, std::string_view text) {
  int n = 0;
  for (auto& e : events(w, "log")) n += e.line["text"] == text;
  return n;
}

class ExtraBallFloorMember : public testing::TestWithParam<Row> {};

TEST_P(ExtraBallFloorMember, RegistersTheFieldsMethodsAndHooksOfTheFamily) {
  const Row& r = GetParam();
  World w;
  const ClassInfo* c = w.registry.find(r.name);
  ASSERT_NE(c, nullptr);
  expectFields(*c, {{"kayit", FieldKind::Int},
                    {"die", FieldKind::Int},
                    {"istek", FieldKind::Ref, Needs::Button},
                    {"hazir", FieldKind::Ref, Needs::Button},
                    {"nextlevbut", FieldKind::Ref},
                    {"Play_again", FieldKind::Ref},
                    {"Play_againfirst", FieldKind::Ref},
                    {"m_MyAudioSource", FieldKind::Ref, Needs::Sound}});
  for (const char* m : {"againp", "againpp", "nextlevel"}) EXPECT_NE(c->method(m), nullptr) << m;
  EXPECT_EQ(c->hooks & (kHookAwake | kHookUpdate | kHookContact),
            kHookAwake | kHookUpdate | kHookContact);
  EXPECT_FALSE(c->hooks & (kHookStart | kHookFixedUpdate));
}

// With the count one short, ball k alone lands: CT balls win inside their contact, TC balls at
// the per-frame test; ball N's extra step and the "dey" line come from the row.
TEST_P(ExtraBallFloorMember, EachBallAsTheLastOneWinsAsItsBlockOrderSays) {
  const Row& r = GetParam();
  for (int k = 1; k <= r.n; ++k) {
    SCOPED_TRACE(testing::Message() << "ball " << k);
    std::string name(core::ballName(k));
    World w(registerTestClasses);
    ASSERT_TRUE(w.load(memberScene(r, {{"die", r.n - 1}, {"kayit", 7}}, {name}).dump()));
    w.game->setTimeScale(kTimeScale);
    auto contact = landAndRun(w, name, 2 + 3 * kFrame);

    EXPECT_EQ(w.obj("floor").find<core::GoalFloorBase>()->die, r.n);
    bool ct = k <= r.ctBalls;
    ASSERT_TRUE(contact);
    auto sound = activeEvents(w, "winsound", true);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].index < contact->index, ct);
    EXPECT_EQ(sound[0].frame, contact->frame);
    auto button = activeEvents(w, "next", true);
    ASSERT_EQ(button.size(), 1u);
    EXPECT_GE(button[0].time, sound[0].time + 2 - 1e-6);
    EXPECT_LE(button[0].time, sound[0].time + 2 + kFrame + 1e-6);

    // Kill's line in a CT contact, and one line every frame from the win on.
    auto logs = logsPerFrame(w, "next level");
    for (std::uint64_t f = contact->frame; f < w.game->time().frameCount; ++f)
      EXPECT_EQ(logs[f], 1 + (f == contact->frame && ct ? 1 : 0)) << "frame " << f;
    EXPECT_EQ(logsOf(w, "dey"), k == r.deyBall ? 1 : 0);
    auto writes = events(w, "store");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].line["value"], 7);
    EXPECT_EQ(w.game->timeScale(), k == r.n && r.slowsOnLast ? 3.0f : kTimeScale);
    EXPECT_EQ(w.game->settings().vSyncCount, 0);
    EXPECT_EQ(w.game->settings().targetFrameRate, 600);
    if (k == r.n) {
      // Ball N's "againp" finds the level won: the win actions again, and no panel.
      double landed = contact->time;
      runUntil(
          w, [&] { return w.game->time().time > landed + r.delay + 1; }, 2000);
      EXPECT_TRUE(activeEvents(w, "first").empty());
      EXPECT_EQ(activeEvents(w, "next", true).size(), 1u);
    }
  }
}

// From an empty count, ball N, the extra ball and ball N+1 land and bounce: only ball N counts,
// once; the first panel comes D after ball N's first touch and the final one D after the extra
// ball's.
TEST_P(ExtraBallFloorMember, BallNAndTheExtraBallStartTheirPanelsAfterTheRowsDelay) {
  const Row& r = GetParam();
  std::string last(core::ballName(r.n));
  std::vector<std::string> drops = {last, std::string(core::kExtraBall)};
  if (r.n < core::kMaxBalls) drops.emplace_back(core::ballName(r.n + 1));
  World w(registerTestClasses);
  // Bouncy balls: ball N touches the floor more than once and is counted once.
  ASSERT_TRUE(w.load(memberScene(r, json::object(), drops, 0.6f).dump()));
  w.game->setTimeScale(kTimeScale);
  auto& probe = *w.obj("floor").find<ContactProbe>();
  runUntil(
      w, [&] { return !probe.of(core::kExtraBall).empty() && !probe.of(last).empty(); }, 300);
  double landed = probe.of(last)[0].time;
  double extra = probe.of(core::kExtraBall)[0].time;
  runUntil(
      w, [&] { return w.game->time().time > std::max(landed, extra) + r.delay + 1; }, 2000);

  for (auto& d : drops) EXPECT_FALSE(probe.of(d).empty()) << d << " never landed";
  EXPECT_GE(probe.of(last).size(), 2u);
  EXPECT_EQ(w.obj("floor").find<core::GoalFloorBase>()->die, 1);
  for (auto [panel, from] : {std::pair{"first", landed}, std::pair{"again", extra}}) {
    SCOPED_TRACE(panel);
    auto on = activeEvents(w, panel, true);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_GE(on[0].time, from + r.delay - 1e-6);
    EXPECT_LE(on[0].time, from + r.delay + kFrame + 1e-6);
  }
  EXPECT_TRUE(activeEvents(w, "next").empty());
  // Only ball N slows the game, and only where its row says so.
  EXPECT_EQ(w.game->timeScale(), r.slowsOnLast ? 3.0f : kTimeScale);
}

// The request button while the reward state is 0, the ready button once the row's manager has
// set it to 3; the other managers' rewards change nothing here.
TEST_P(ExtraBallFloorMember, ItsOwnManagersRewardAloneSwapsTheButtons) {
  const Row& r = GetParam();
  World w(registerTestClasses);
  ASSERT_TRUE(w.load(memberScene(r, json::object(), {}).dump()));
  auto buttons = [&] {
    return std::pair{w.obj("istek").button->interactable, w.obj("hazir").button->interactable};
  };
  w.frames(1);
  EXPECT_EQ(buttons(), std::pair(true, false));
  const ads::ManagerSpec* own = nullptr;
  for (const ads::ManagerSpec& m : ads::kManagers) {
    if (m.name == r.manager)
      own = &m;
    else
      w.game->classCounter(m.floorClass, ads::kRewardState) = ads::kRewardEarned;
  }
  w.frames(2);
  EXPECT_EQ(buttons(), std::pair(true, false));
  ASSERT_NE(own, nullptr) << r.manager;
  w.game->classCounter(own->floorClass, ads::kRewardState) = ads::kRewardEarned;
  w.frames(1);
  EXPECT_EQ(buttons(), std::pair(false, true));
}

INSTANTIATE_TEST_SUITE_P(Table, ExtraBallFloorMember, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& i) { return i.param.name; });

// After the twelve-ball floor's slow-down, the ready button's call brings back time scale 4, closes
// the panel and lets the extra ball fall; without its references it still sets the time scale.
TEST(ExtraBallButton, EklevekapatRestoresTheTimeScaleClosesThePanelAndSwitchesTheBallOn) {
  for (bool wired : {true, false}) {
    SCOPED_TRACE(wired ? "wired" : "unset references");
    World w(registerTestClasses);
    json fields = wired ? json{{"playagaingecisekranı", "first"}, {"artibir", "artibir"}}
                        : json{{"playagaingecisekranı", nullptr}, {"artibir", nullptr}};
    json floor = staticBox("floor", {0, 0, 0}, {6, 0.5f, 6});
    floor["behaviours"] = {{{"class", "contactprobe"}}};
    json scene = {{"objects",
                   {floor,
                    marker("first", true),
                    ball(core::kExtraBall, 0, 0, kFloorTop, 1, false),
                    {{"name", "hazir"},
                     {"button", {{"onClick", {{{"method", "eklevekapat"}}}}}},
                     {"behaviours", {{{"class", "lastlevel24butonkapat"}, {"fields", fields}}}}}}}};
    ASSERT_TRUE(w.load(scene.dump()));
    w.game->setTimeScale(3);
    w.frames(1);
    w.game->click(w.obj("hazir"));
    w.frames(1);
    EXPECT_EQ(w.game->timeScale(), 4.0f);
    EXPECT_EQ(w.obj("first").activeSelf(), !wired);
    EXPECT_EQ(w.obj("artibir").activeSelf(), wired);
    if (wired) {
      auto& probe = *w.obj("floor").find<ContactProbe>();
      runUntil(
          w, [&] { return !probe.of(core::kExtraBall).empty(); }, 120);
    }
  }
}

TEST(ExtraBallFamily, TheTableHasEveryMemberAndNoMore) {
  ASSERT_EQ(ads::extraBallFloorSpecs().size(), std::size(kRows));
  World w;
  for (const Row& r : kRows) EXPECT_NE(w.registry.find(r.name), nullptr) << r.name;
}

}  // namespace
}  // namespace bc::test
