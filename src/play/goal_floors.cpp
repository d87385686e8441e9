// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/goal_floors.h"

#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::play {

namespace {

// Holds the table of per-ball goal floors and the one class that plays every row. The table's
// block orders are parsed and its rows checked at compile time; registration then gives each row a
// class name whose instances point back at that row and its parsed orders. During play a contact
// is resolved to a ball number, counted once, and may set the time scale and start "againp"
// timers. Those timers come back through heldCheck, while rows with a delayed button also run a
// win test every frame.
constexpr auto kDelayed = core::WinButton::Delayed;
constexpr auto kImmediate = core::WinButton::Immediate;

// clang-format off
constexpr GoalFloorSpec kGoalFloors[] = {
    // name                    N  kayit block orders       "againp" (ball, s)  logs   button      time scale
    {"zemincallballone",        2, 0,   "1 CT; 2 C",       {{2, 15}},          false, kDelayed},
    {"zemincallballthree",      3, 0,   "1-3 CT",          {{3, 15}},          true,  kDelayed},
    {"zemincallballfour",       4, 0,   "1-3 CT; 4 C",     {{3, 15}, {4, 15}}, true,  kDelayed},
    {"zemincallbalfive",        5, 0,   "1-3 CT; 4, 5 C",  {{4, 15}, {5, 15}}, true,  kDelayed},
    {"zemincallballsix",        6, 0,   "1-3 CT; 4-6 TC",  {{6, 18}},          true,  kDelayed},
    {"zemincallballsev",        7, 0,   "1-3 CT; 4-7 TC",  {{7, 18}},          true,  kDelayed},
    {"zemincallbaleight",       8, 0,   "1-3 CT; 4-8 TC",  {{8, 15}},          true,  kDelayed},
    {"zemincallballnine",       9, 0,   "1-3 CT; 4-9 TC",  {{9, 15}},          true,  kDelayed},
    {"zemincallballten1",      10, 0,   "1-3 CT; 4-10 TC", {{10, 15}},         true,  kDelayed},
    {"zemincallballeleven",    11, 0,   "1-3 CT; 4-11 TC", {{11, 18}},         true,  kDelayed},
    {"zemincallbaltwelve",     12, 0,   "1-3 CT; 4-12 TC", {{12, 20}},         true,  kDelayed},
    {"zemincallballthirteen",  13, 0,   "1-3 CT; 4-13 TC", {{13, 20}},         true,  kDelayed},
    {"zemincallballfourteen",  14, 0,   "1-3 CT; 4-14 TC", {{14, 20}},         true,  kDelayed,   {14, 3}},
    {"zemincallballfifteen",   15, 0,   "1-3 CT; 4-15 TC", {{15, 20}},         true,  kDelayed},
    {"zemincallballsixteen",   16, 0,   "1-3 CT; 4-16 TC", {{16, 20}},         true,  kDelayed},
    {"zemincallballseventeen", 17, 0,   "1-3 CT; 4-17 TC", {{17, 23}},         true,  kDelayed},
    {"zemincallballeighteen",  18, 0,   "1-3 CT; 4-18 TC", {{18, 24}},         true,  kDelayed},
    {"zemincallballnineteen",  19, 0,   "1-3 CT; 4-19 TC", {{19, 25}},         true,  kDelayed},
    {"zemincallballtwentyy",   20, 0,   "1-3 CT; 4-20 TC", {{20, 25}},         true,  kDelayed},
    {"lastleveliki",            2, 3,   "1 CT; 2 C",       {{2, 15}},          false, kDelayed},
    {"lastleveluc",             3, 4,   "1-3 CT",          {{3, 15}},          true,  kDelayed},
    {"lastleveldort",           3, 5,   "1-3 CT",          {{3, 15}},          true,  kDelayed},
    {"lastlevelbes",            4, 6,   "1-3 CT; 4 C",     {{3, 15}, {4, 15}}, true,  kDelayed},
    {"lastlevelalti",           4, 7,   "1-3 CT; 4 C",     {{3, 15}, {4, 15}}, true,  kDelayed},
    {"lastlevelyedi",           5, 8,   "1-3 CT; 4, 5 C",  {{4, 15}, {5, 15}}, true,  kDelayed},
    // No play-again timer at all: only the out-of-field detectors end a short level here.
    {"zemincallballtwo",        3, 6,   "1-3 CT",          {},                 false, kImmediate},
    {"levelgecisuctop",         2, 6,   "1, 2 CT",         {{2, 15}},          false, kImmediate},
};
// clang-format on

constexpr auto kBlockOrders = parseEachRow(
    kGoalFloors, [](const GoalFloorSpec& s) { return parseBlocks(s.blocks, s.balls); });

// A C block leaves the win to the per-frame test, which only delayed-button members have.
constexpr bool rowValid(const GoalFloorSpec& s, const BlockOrders& b) {
  // The upper bound also protects counted_, which has kMaxBalls + 1 slots and is indexed by ball
  // number, so the highest legal ball still fits.
  if (!b.ok || s.balls < 1 || s.balls > core::kMaxBalls) return false;
  for (int k = 1; k <= s.balls; ++k)
    if (b.of[k] == Block::C && s.button == kImmediate) return false;
  // Ball 0 marks an unused slot and needs no delay. Written as !(delay > 0), the test rejects
  // zero, negative and NaN delays alike.
  for (const AgainpTimer& t : s.againp)
    if (t.ball < 0 || t.ball > s.balls || (t.ball > 0 && !(t.delay > 0))) return false;
  return s.timeScale.ball >= 0 && s.timeScale.ball <= s.balls;
}

static_assert(everyRowValid(rowValid, kGoalFloors, kBlockOrders),
              "a goal-floor row has bad block orders or timers");

// The family name without any behaviour.
class InertFloor : public Behaviour {};

}  // namespace

std::span<const GoalFloorSpec> goalFloorSpecs() {
  return kGoalFloors;
}

// Only the addresses of the row and its block orders are kept, so both must outlive the floor.
// registerMembers passes elements of the constexpr tables, which last for the whole run.
PerBallGoalFloor::PerBallGoalFloor(const GoalFloorSpec& row, const BlockOrders& blocks)
    : GoalFloorBase({row.balls, row.button}), spec_(&row), blocks_(&blocks) {
  kayit = row.kayit;
}

void PerBallGoalFloor::awake() {
  freeFrameRate();
}

void PerBallGoalFloor::update() {
  perFrameWinTest(spec_->logsEachFrame);
}

void PerBallGoalFloor::onContact(Object& other) {
  if (!roster_) roster_.emplace(game());
  int k = roster_->ordinal(other);
  // The zero test must stay ahead of the steps below: unused timer slots and an absent time-scale
  // step also carry ball 0, so an object with ordinal 0 would match them, setting time scale 0 and
  // starting checks with no delay. A bounce of a counted ball stops at its once-flag.
  if (k == 0 || k > spec_->balls || counted_[k]) return;
  counted_[k] = true;
  countBlock(blocks_->of[k]);
  if (spec_->timeScale.ball == k) game().setTimeScale(spec_->timeScale.scale);
  // Both slots are tried, so a row can time two balls. In zemincallballfour ball 3 starts a 15 s
  // check and ball 4 starts another; balls 1 and 2 start none.
  for (const AgainpTimer& t : spec_->againp)
    if (t.ball == k) invoke("againp", t.delay);
}

void PerBallGoalFloor::heldCheck() {
  // Returning here starts no new timer, so this check is spent. A won level skips the launcher
  // test and goes straight on to againp.
  if (!won() && LevelStatus(game()).launcherReady()) return;
  againp();
}

void PerBallGoalFloor::registerMembers(Registry& registry) {
  registerRows<PerBallGoalFloor>(
      registry, kGoalFloors,
      [](ClassBuilder<PerBallGoalFloor>& c, const GoalFloorSpec& row, std::size_t) {
        core::addCountFields(c);
        // The name "againp" is bound to heldCheck, not to the inherited againp, so the calls that
        // onContact delays by that name pass the launcher test first.
        c.field("nextlevbut", &PerBallGoalFloor::nextlevbut)
            .namesAButton()
            .field("Play_again", &PerBallGoalFloor::Play_again)
            .field("m_MyAudioSource", &PerBallGoalFloor::m_MyAudioSource, Needs::Sound)
            .method("againp", &PerBallGoalFloor::heldCheck);
        // The class overrides awake and update for every row, so immediate-button rows must drop
        // both hooks here. Without update they have no per-frame win test, which is why rowValid
        // refuses them C blocks.
        if (row.button == kDelayed)
          c.method("nextlevel", &PerBallGoalFloor::nextlevel);
        else
          c.withoutHooks(kHookAwake | kHookUpdate);
      },
      [](const GoalFloorSpec& row, std::size_t i) {
        // The index pairs the row with its parsed orders, so kBlockOrders must keep the order of
        // kGoalFloors.
        return std::make_unique<PerBallGoalFloor>(row, kBlockOrders[i]);
      });
}

void registerGoalFloors(Registry& registry) {
  PerBallGoalFloor::registerMembers(registry);
  registry.add<InertFloor>("lastlevelsekiz");
}

}  // namespace bc::play
