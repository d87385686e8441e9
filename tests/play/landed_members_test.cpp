// SPDX-License-Identifier: GPL-3.0-or-later
// Every landed-ball handler against its own copy of the member table: what is registered, the
// mass a real rest gives, and which balls falling on the resting ball count as a hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/scene_file.h"
#include "play/landed.h"
#include "play/landed_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

// Keeps an independent table of the landed-ball handlers and checks the registered classes against
// it, in fields, behaviour and membership. For each row, hittersFor works out how many hits four
// kinds of ball should cause, and memberScene builds a ledge, a carrier with the handler and one
// such ball waiting above. The carrier has to come to rest before the waiting ball is released,
// since the test compares its state at rest with its state after the contact. Two further tests
// cover the load warnings and the table's exact order.
struct Row {
  const char* name;
  // Number of the ball whose name counts as a hit, turned into that name by core::ballName.
  int n;
  // A ball tagged "toplar" counts too, whatever its name.
  bool byTag;
  // The ball named "artibir" counts even when untagged.
  bool byExtra;
  // A hit also sets the game's time scale to play::kHitTimeScale.
  bool slows;
  // A rest gives mass 50 whatever the height, in place of the height rule.
  bool fixed50;
};

// Row order matters: the last test compares the names with landedSpecs() one by one in sequence.
const Row kRows[] = {
    {"toptespitikitop", 2, false, false, false, false},
    {"toptespituctop", 3, true, false, false, false},
    {"toptespitdorttop", 4, true, false, false, false},
    {"toptespitbestop", 5, true, false, false, false},
    {"toptespitaltitop", 6, true, false, false, false},
    {"toptespityedi", 7, true, false, false, false},
    {"toptespitsekiz", 8, true, false, false, false},
    {"toptespitdokuz", 9, true, true, false, false},
    {"toptespitontop", 10, true, true, true, false},
    {"toptespitonbir", 11, true, true, true, false},
    {"toptespitonikitop", 12, true, true, true, false},
    {"toptespitonuctop", 13, true, false, true, false},
    {"toptespitondorttop", 14, true, true, true, true},
    {"toptespitonbestop", 15, true, false, true, false},
    {"toptespitonaltıtop", 16, true, true, true, false},
    {"toptespitonyeditop", 17, true, false, true, false},
    {"toptespitonsekiztop", 18, true, true, true, false},
    {"toptespitondokuztop", 19, true, true, true, false},
    {"toptespityirmitop", 20, true, false, true, false},
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

constexpr float kLedgeTop = 17;  // a ball resting here lies between 15.6 and 20: mass 80
constexpr float kLevelTimeScale = 4;
// 4 / 200 is 0.02 s of game time a frame.
constexpr double kStepFps = 200;  // one physics step per frame at the level's time scale

struct Hitter {
  const char* what;
  std::string name;
  const char* tag;
  int hits;  // runs of the hit actions in the contact
};

// Name and tag are separate tests, so a ball matching both runs the hit actions twice: for
// toptespituctop its own tagged ball gives 2, untagged 1. The rows start at ball 2, so birincitop
// is never the own ball and can match by tag alone.
std::vector<Hitter> hittersFor(const Row& r) {
  std::string own(core::ballName(r.n));
  return {{"its ball, tagged", own, "toplar", 1 + (r.byTag ? 1 : 0)},
          {"its ball, untagged", own, "Untagged", 1},
          {"another tagged ball", "birincitop", "toplar", r.byTag ? 1 : 0},
          {"the extra ball", "artibir", "Untagged", r.byExtra ? 1 : 0}};
}

json memberScene(const Row& r, const Hitter& h) {
  json objects = holders();
  objects.push_back(ledge("ledge", 0, kLedgeTop, 0));
  objects.push_back(handlerBall("carrier", r.name, 0, 0, kLedgeTop, 0.05f));
  // Starts 1.0 above the top of the resting carrier, switched off, and 0.1 to the side, so it
  // comes down on the carrier once released.
  json hitter = ball(h.name, 0.1f, 0, kLedgeTop + 2 * kBallRadius, 1.0f, false, 0, h.tag);
  objects.push_back(hitter);
  return {{"objects", objects}};
}

class LandedMember : public testing::TestWithParam<Row> {};

// Field order is checked as well as name, kind and needed component. No game is started, as the
// registry alone answers this.
TEST_P(LandedMember, RegistersTheSevenFieldsInOrder) {
  World w;
  const ClassInfo* c = w.registry.find(GetParam().name);
  ASSERT_NE(c, nullptr);
  struct Expected {
    const char* name;
    FieldKind kind;
    Needs needs;
  };
  const Expected fields[] = {
      {"top", FieldKind::Ref, Needs::Trail},       {"toppp", FieldKind::Ref, Needs::Object},
      {"rb", FieldKind::Ref, Needs::Body},         {"durursa", FieldKind::Bool, Needs::Object},
      {"deneme", FieldKind::Ref, Needs::Object},   {"m_Material", FieldKind::Ref, Needs::Render},
      {"durmazsa", FieldKind::Bool, Needs::Object}};
  // A fatal check, because the loop below indexes both lists by the same i.
  ASSERT_EQ(c->fields.size(), std::size(fields));
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    EXPECT_EQ(c->fields[i].name, fields[i].name);
    EXPECT_EQ(c->fields[i].kind, fields[i].kind) << fields[i].name;
    EXPECT_EQ(c->fields[i].needs, fields[i].needs) << fields[i].name;
  }
  EXPECT_EQ(c->hooks, unsigned(kHookStart | kHookContact));
  EXPECT_TRUE(c->methods.empty());
}

// The carrier comes to rest on the ledge for real; then each kind of ball falls onto it.
TEST_P(LandedMember, RestsByItsMassRuleAndIsHitOnlyByItsBalls) {
  const Row& r = GetParam();
  for (const Hitter& h : hittersFor(r)) {
    SCOPED_TRACE(h.what);
    // A new world for each hitter, since a hit leaves its mark on flags, parent, colour and time
    // scale.
    World w(registerTestClasses);
    ASSERT_TRUE(w.load(memberScene(r, h).dump()));
    w.game->setTimeScale(kLevelTimeScale);
    Object& carrier = w.obj("carrier");
    auto& handler = *carrier.find<play::LandedBallHandler>();
    // `durursa` turns true at the rest. The 100 frames allow 2 s of game time for a drop of 0.05.
    runUntil(
        w, [&] { return handler.durursa; }, 100, kStepFps);
    w.frames(5, kStepFps);

    EXPECT_EQ(carrier.body->constraints(), unsigned(kFreezePos));
    EXPECT_EQ(carrier.path(), "toppp/carrier");
    EXPECT_FALSE(carrier.trail->visible);
    // Confirms that the height lies in the band that gives mass 80, so the mass check below tests
    // the intended rung.
    EXPECT_GT(carrier.position().y, 15.6f);
    EXPECT_LT(carrier.position().y, 20.0f);
    EXPECT_EQ(carrier.body->mass(), r.fixed50 ? 50.0f : 80.0f);
    EXPECT_FALSE(handler.durmazsa);

    w.obj(h.name).setActive(true);
    auto& probe = *carrier.find<ContactProbe>();
    runUntil(
        w, [&] { return !probe.of(h.name).empty(); }, 100, kStepFps);
    double at = probe.of(h.name).at(0).time;
    int logs = 0;
    for (auto& e : events(w, "log")) {
      EXPECT_EQ(e.line["text"], "carpıyor");
      // Only lines from the moment of the first contact are counted, because the hitter may touch
      // again later. The comparison adds 1 or 0.
      logs += std::abs(e.time - at) < 1e-6;
    }
    EXPECT_EQ(logs, h.hits);
    bool hit = h.hits > 0;
    // From here each expectation depends on whether the ball counted: a ball that doesn't must
    // leave pin, parent, colour and time scale as they were.
    EXPECT_EQ(handler.durmazsa, hit);
    EXPECT_TRUE(handler.durursa);
    EXPECT_EQ(carrier.body->constraints(), unsigned(hit ? kFreezePosZ : kFreezePos));
    EXPECT_EQ(carrier.path(), hit ? "deneme/carrier" : "toppp/carrier");
    EXPECT_EQ(carrier.render->material->color == (Color{0, 0, 0, 1}), hit);
    // Slowing needs both a real hit and a member that slows; otherwise the level's scale of 4
    // stays.
    EXPECT_EQ(w.game->timeScale(), hit && r.slows ? play::kHitTimeScale : kLevelTimeScale);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LandedMember, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& i) {
                           // Test names are ASCII: the dotless ı becomes i.
                           std::string n = i.param.name;
                           // The letter takes two bytes in UTF-8, so its whole length is replaced.
                           // The replacement holds no dotless ı, so the loop ends.
                           for (auto at = n.find("ı"); at != std::string::npos; at = n.find("ı"))
                             n.replace(at, std::string("ı").size(), "i");
                           return n;
                         });

// rb and m_Material are the handler's own; only the references level data must set are warned
// about when left out.
TEST(LandedFamily, SceneChecksWarnOnlyAboutTheLevelDataReferences) {
  // Both cases leave out rb and m_Material, and the first must still give no warning. The second
  // also drops `toppp`, which must be the only one named.
  struct Case {
    json fields;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {{{"top", "."}, {"toppp", "toppp"}, {"deneme", "deneme"}}, ""},
      {{{"top", "."}, {"deneme", "deneme"}}, "toptespituctop: unset references: toppp"},
  };
  for (const Case& c : cases) {
    json b = trailBall("carrier", 0, 0, 0, 1);
    b["behaviours"] = {{{"class", "toptespituctop"}, {"fields", c.fields}}};
    json objects = holders();
    objects.push_back(b);
    World w;
    SceneLoad load = parseScene(w.registry, json{{"objects", objects}}.dump(), "t", "");
    ASSERT_TRUE(load.ok()) << load.errors();
    std::vector<std::string> warnings;
    for (auto& d : load.diagnostics)
      if (d.warning) warnings.push_back(d.message);
    // Compares the whole list, so an extra warning fails as surely as a missing one.
    EXPECT_EQ(warnings,
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
}

// Fails when a member is added, removed, renamed or moved in only one of the two tables, so both
// have to be changed together.
TEST(LandedFamily, TheTableHoldsExactlyTheseMembers) {
  std::vector<std::string> code, ours;
  for (auto& s : play::landedSpecs()) code.emplace_back(s.name);
  for (auto& r : kRows) ours.emplace_back(r.name);
  EXPECT_EQ(code, ours);
}

}  // namespace
}  // namespace bc::test
