// SPDX-License-Identifier: GPL-3.0-or-later
#include "ads/extra_ball.h"

#include <memory>

#include "ads/rewarded.h"
#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::ads {

namespace {

// One class plays every floor in this table, and a row supplies what differs between them. Block
// orders are parsed from the rows at compile time into a parallel array, so a malformed row stops
// the build. Contacts do the counting and schedule the delayed play-again checks, while the frame
// hook sets the two buttons and runs the win test. The reward state that drives those buttons is a
// class-wide counter written by the rewarded-advert manager the row names.
constexpr std::string_view kLogDey = "dey";

// clang-format off
constexpr ExtraBallFloorSpec kFloors[] = {
    // name                                N  block orders       D   manager            ball N time scale  "dey"
    {"zemincallballnineodullureklam",      9, "1-3 CT; 4-9 TC",  15, "admobmanager"},
    {"zemincallballten1odullureklam",     10, "1-3 CT; 4-10 TC", 15, "admobmanager32"},
    {"zemincallballelevenodullureklam",   11, "1-3 CT; 4-11 TC", 20, "admobmanager30"},
    {"zemincallballtwelveodullureklam",   12, "1-3 CT; 4-12 TC", 15, "admobmanager54",  3},
    {"zemincallballfourteenodullureklam", 14, "1-3 CT; 4-14 TC", 20, "admobmanager47",  0,                 13},
    {"zemincallballsixteenodullureklam",  16, "1-3 CT; 4-16 TC", 23, "admobmanager56"},
    {"zemincallballeighteenodulreklami",  18, "1-3 CT; 4-18 TC", 23, "admobmanager57"},
    {"zemincallballnineteenodulreklam",   19, "1-3 CT; 4-19 TC", 15, "admobmanager58",  3},
};
// clang-format on

constexpr auto kBlockOrders = parseEachRow(
    kFloors, [](const ExtraBallFloorSpec& s) { return core::parseBlocks(s.blocks, s.balls); });

// The manager a row names must be the one whose reward sets this floor's `statik`.
constexpr bool managerSetsFloor(const ExtraBallFloorSpec& row) {
  for (const ManagerSpec& m : kManagers)
    if (m.name == row.manager) return m.floorClass == row.name;
  // A manager name absent from kManagers fails the row too, so a misspelling cannot compile.
  return false;
}

constexpr bool rowValid(const ExtraBallFloorSpec& r, const core::BlockOrders& b) {
  // Keeping balls within kMaxBalls is what keeps onContact's indexing of counted_ in bounds. The
  // delay test is written as a negation so that NaN is refused as well.
  if (!b.ok || r.balls < 1 || r.balls > core::kMaxBalls || !(r.againDelay > 0)) return false;
  return r.deyBall >= 0 && r.deyBall <= r.balls && managerSetsFloor(r);
}
static_assert(everyRowValid(rowValid, kFloors, kBlockOrders),
              "an extra-ball floor row has bad block orders, delay or manager");

}  // namespace

std::span<const ExtraBallFloorSpec> extraBallFloorSpecs() {
  return kFloors;
}

// Only the addresses are kept, so the row and its block orders must outlive the floor; the static
// tables here do.
ExtraBallFloor::ExtraBallFloor(const ExtraBallFloorSpec& row, const core::BlockOrders& blocks)
    : GoalFloorBase({row.balls, core::WinButton::Delayed}), row_(&row), blocks_(&blocks) {}

int ExtraBallFloor::statik() const {
  return game().classCounter(row_->name, kRewardState);
}

void ExtraBallFloor::awake() {
  freeFrameRate();
}

void ExtraBallFloor::update() {
  int state = statik();
  // A state other than 0 or kRewardEarned leaves both buttons as they were.
  if (state == 0) {
    if (isSet(istek, "istek")) istek->setInteractable(true);
    if (isSet(hazir, "hazir")) hazir->setInteractable(false);
  }
  if (state == kRewardEarned) {
    if (isSet(istek, "istek")) istek->setInteractable(false);
    if (isSet(hazir, "hazir")) hazir->setInteractable(true);
  }
  perFrameWinTest(true);
}

void ExtraBallFloor::onContact(Object& other) {
  if (!roster_) roster_.emplace(game());
  int k = roster_->ordinal(other);
  // The range test must come before counted_[k] is read. On a 9-ball floor, ball 10 is ignored,
  // and ball 4 bouncing back is not counted again.
  if (k != 0 && k <= row_->balls && !counted_[k]) {
    counted_[k] = true;
    if (k == row_->deyBall) game().log(kLogDey);
    countBlock(blocks_->of[k]);
    // This is the ball with ordinal N, not the last to arrive: if ball 9 of 9 lands first, the
    // delay starts while the others are still out.
    if (k == row_->balls) {
      // The delay runs on the game clock, so at scale 3 a delay of 15 passes in 5 real seconds.
      if (row_->lastBallTimeScale > 0) game().setTimeScale(row_->lastBallTimeScale);
      invoke("againp", row_->againDelay);
    }
  }
  // No once-flag: every touch of the extra ball schedules its own check.
  if (other.nameSym() == roster_->extra) invoke("againpp", row_->againDelay);
}

void ExtraBallFloor::registerMembers(Registry& registry) {
  registerRows<ExtraBallFloor>(
      registry, kFloors,
      [](ClassBuilder<ExtraBallFloor>& c, const ExtraBallFloorSpec&, std::size_t) {
        core::addCountFields(c);
        c.field("istek", &ExtraBallFloor::istek, Needs::Button)
            .field("hazir", &ExtraBallFloor::hazir, Needs::Button)
            .field("nextlevbut", &ExtraBallFloor::nextlevbut)
            .namesAButton()
            .field("Play_again", &ExtraBallFloor::Play_again)
            .field("Play_againfirst", &ExtraBallFloor::Play_againfirst)
            .field("m_MyAudioSource", &ExtraBallFloor::m_MyAudioSource, Needs::Sound)
            .method("againp", &ExtraBallFloor::againp)
            .method("againpp", &ExtraBallFloor::againpp)
            .method("nextlevel", &ExtraBallFloor::nextlevel);
      },
      [](const ExtraBallFloorSpec& row, std::size_t i) {
        // The same index must pick the row and its parsed orders, so kBlockOrders has to stay in
        // step with kFloors.
        return std::make_unique<ExtraBallFloor>(row, kBlockOrders[i]);
      });
}

void ExtraBallButton::eklevekapat() {
  game().setTimeScale(kExtraBallTimeScale);
  if (isSet(playagaingecisekrani, "playagaingecisekranı")) playagaingecisekrani->setActive(false);
  if (isSet(artibir, "artibir")) artibir->setActive(true);
}

void registerExtraBall(Registry& registry) {
  ExtraBallFloor::registerMembers(registry);
  // The field key ends in a dotless ı, unlike the C++ member, and must match the spelling in level
  // data.
  registry.add<ExtraBallButton>("lastlevel24butonkapat")
      .field("playagaingecisekranı", &ExtraBallButton::playagaingecisekrani)
      .field("artibir", &ExtraBallButton::artibir)
      .namesOneOf(core::kExtraBallNames, core::kTheExtraBall)
      .method("eklevekapat", &ExtraBallButton::eklevekapat);
}

}  // namespace bc::ads
