// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/out_of_field.h"

#include <string>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::play {

namespace {

// Turns two tables into behaviour classes: a row gives a class its name, and the instance keeps a
// pointer to that row, which decides what it does. Compile-time checks hold the rows to the bounds
// that the ball array and the field binding rely on. At run time a contact passes the tag test in
// onContact() and leads to action(), while a remover polls the pointer in its frame hook and looks
// its detector up by the class name in its row.
constexpr RenamedBall kOnudort = {14, "onudort"};
constexpr RenamedBall kYirmi = {20, "yirmi"};

// clang-format off
constexpr DetectorSpec kDetectors[] = {
    // name                balls  limit  renamed ball  declared after Play_again
    {"detectlevone",        2,    48.0f},
    {"detectlevon",         2,    51.0f},
    {"uctopyanmatespit",    3,    48.0f},
    {"detectlevtr",         4,    48.0f},
    {"detectfour",          5,    48.0f},
    {"detectlevfive",       6,    48.0f},
    {"detectlevsevven",     7,    48.0f},
    {"detectleveight",      8,    48.0f},
    {"detectlevnine",       9,    48.0f},
    {"detectlevtenn",      10,    48.0f},
    {"detectleveleven",    11,    48.0f},
    {"detectlevtwelve",    12,    48.0f},
    {"detectlevthirteen",  13,    48.0f},
    {"detect14",           14,    48.0f, kOnudort,     true},
    {"detectlevfourteen",  14,    48.0f},
    {"detectlevfifteen",   15,    48.0f},
    {"detectlevsixteen",   16,    48.0f},
    {"detectlevseventeen", 17,    48.0f},
    {"detectleveighteen",  18,    48.0f},
    {"detectlevnineteen",  19,    48.0f},
    {"detectlevtwentyy",   20,    48.0f},
    {"detectgolevseven",   20,    51.0f, kYirmi},
    {"detectlevsevennew",  20,    51.0f, kYirmi},
};

constexpr RemoverSpec kRemovers[] = {
    // name                      detector taken off `yer`
    {"destroydetectlevnine",     "detectlevnine"},
    {"destroydetectlevtenn",     "detectlevtenn"},
    {"destroydetectleveleven",   "detectleveleven"},
    {"destroydetectlevtwelve",   "detectlevtwelve"},
    {"destroydetectlevfourteen", "detectlevfourteen"},
    {"destroydetectlevsixteen",  "detectlevsixteen"},
    {"destroydetectleveighteen", "detectleveighteen"},
    {"destroydetectlevnineteen", "detectlevnineteen"},
};
// clang-format on

constexpr bool detectorsValid() {
  for (const DetectorSpec& d : kDetectors) {
    // The count indexes ball_, which has kMaxBalls + 1 slots, so a larger one would reach past its
    // end. It must be at least 2 because registerMembers() declares balls 2 and 1 for every row.
    // Written as !(limit > 0), the test also turns down NaN.
    if (d.balls < 2 || d.balls > core::kMaxBalls || !(d.limit > 0)) return false;
    if (d.renamed.ball < 0 || d.renamed.ball > d.balls) return false;
    // Number and name come together or not at all: with a number alone, ballField() would return
    // an empty field name for that ball.
    if ((d.renamed.ball == 0) != d.renamed.field.empty()) return false;
    // With the flag but no renamed ball, registerMembers() would bind slot 0, which action() does
    // not read.
    if (d.renamedAfterPlayAgain && d.renamed.ball == 0) return false;
  }
  return true;
}
static_assert(detectorsValid(), "a detector row has a bad ball count, limit or renamed ball");

constexpr bool removersValid() {
  for (const RemoverSpec& r : kRemovers) {
    bool found = false;
    // update() looks the detector up by this string, so a misspelt name would otherwise show only
    // at run time, as a remover that finds nothing.
    for (const DetectorSpec& d : kDetectors) found = found || d.name == r.detector;
    if (!found) return false;
  }
  return true;
}
static_assert(removersValid(), "a remover names a detector class that does not exist");

}  // namespace

std::span<const DetectorSpec> detectorSpecs() {
  return kDetectors;
}

std::span<const RemoverSpec> removerSpecs() {
  return kRemovers;
}

std::string_view OutOfFieldDetector::ballField(const DetectorSpec& row, int k) {
  // For detect14, ball 14 gives "onudort" and ball 13 its usual name. Rows without a renamed ball
  // hold 0 here, which matches no k from 1 up.
  if (k == row.renamed.ball) return row.renamed.field;
  return core::ballName(k);
}

void OutOfFieldDetector::onContact(Object& other) {
  if (!roster_) roster_.emplace(game());
  if (other.tagSym() == roster_->tagBall) action();
}

void OutOfFieldDetector::action() {
  for (int k = 1; k <= spec_->balls; ++k) {
    Object* b = ball_[k];
    if (!isSet(b, ballField(*spec_, k))) continue;
    // The comparison is strict: at a limit of 48 a ball at exactly 48 does not count. Play_again
    // is tested only once a ball is beyond the limit, so an unset one goes unnoticed until then.
    if (b->position().z > spec_->limit && isSet(Play_again, "Play_again"))
      Play_again->setActive(true);
  }
}

void OutOfFieldDetector::registerMembers(Registry& registry) {
  registerRows<OutOfFieldDetector>(
      registry, kDetectors,
      [](ClassBuilder<OutOfFieldDetector>& c, const DetectorSpec& row, std::size_t) {
        auto ballSlot = [&c, &row](int k) {
          c.refAt(std::string(ballField(row, k)), [k](OutOfFieldDetector& d) {
             return &d.ball_[k];
           }).namesOneOf(core::kBallNames, core::kRosterBall);
        };
        // Declaration order is 2, 1, then 3 and up. For detect14 the loop leaves out ball 14, so
        // the fields run 2, 1, 3 to 13, Play_again, onudort.
        ballSlot(2);
        ballSlot(1);
        for (int k = 3; k <= row.balls; ++k)
          if (!(row.renamedAfterPlayAgain && k == row.renamed.ball)) ballSlot(k);
        c.field("Play_again", &OutOfFieldDetector::Play_again);
        if (row.renamedAfterPlayAgain) ballSlot(row.renamed.ball);
        c.method("action", &OutOfFieldDetector::action);
      });
}

void DetectorRemover::update() {
  if (!game().pointer().released || !isSet(yer, "yer")) return;
  if (Behaviour* detector = yer->find(spec_->detector)) yer->removeBehaviour(detector);
}

void DetectorRemover::registerMembers(Registry& registry) {
  registerRows<DetectorRemover>(
      registry, kRemovers, [](ClassBuilder<DetectorRemover>& c, const RemoverSpec&, std::size_t) {
        c.field("yer", &DetectorRemover::yer);
      });
}

void registerOutOfField(Registry& registry) {
  OutOfFieldDetector::registerMembers(registry);
  DetectorRemover::registerMembers(registry);
}

}  // namespace bc::play
