// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/goal_floor.h"

#include "core/record.h"
#include "engine/game.h"
#include "engine/object.h"

namespace bc::core {

void GoalFloorBase::freeFrameRate() {
  game().setVSyncCount(kGoalVSyncCount);
  game().setTargetFrameRate(kGoalTargetFrameRate);
}

void GoalFloorBase::winActions() {
  // won() is an exact match, so these actions can repeat: nothing here remembers that a win was
  // handled. While the count stays on the target, a delayed floor queues one more "nextlevel" call
  // each time.
  if (rules_.button == WinButton::Delayed) {
    // A won level runs this every frame: the method is looked up once.
    if (!nextLevel_) nextLevel_ = classInfo().method("nextlevel");
    // A class that registers no such method leaves the pointer null, so the lookup is repeated
    // next time and the call goes by name.
    if (nextLevel_)
      game().invoke(*this, *nextLevel_, kNextLevelDelay);
    else
      invoke("nextlevel", kNextLevelDelay);
  } else
    switchOn(nextlevbut, rules_.winField);
  if (rules_.winSound) switchOn(m_MyAudioSource, "m_MyAudioSource");
  seva();
}

void GoalFloorBase::Kill() {
  if (!won()) return;
  winActions();
  game().log(kLogNextLevel);
}

void GoalFloorBase::countBlock(Block b) {
  switch (b) {
    // With 9 balls needed and die at 8, CT raises it to 9 and Kill wins within this contact.
    case Block::CT:
      ++die;
      Kill();
      break;
    // In the same case Kill still sees 8 here, and die becomes 9 only afterwards, so a later test
    // has to find the win.
    case Block::TC:
      Kill();
      ++die;
      break;
    case Block::C:
      ++die;
      break;
    case Block::None:
      break;
  }
}

void GoalFloorBase::perFrameWinTest(bool logs) {
  if (!won()) return;
  winActions();
  if (logs) game().log(kLogNextLevel);
}

bool GoalFloorBase::playAgainCheck(Object* panel, std::string_view panelField) {
  if (won()) {
    winActions();
    return true;
  }
  switchOn(panel, panelField);
  return false;
}

void GoalFloorBase::nextlevel() {
  switchOn(nextlevbut, rules_.winField);
}

void GoalFloorBase::seva() {
  core::seva(game(), kayit);
}

void GoalFloorBase::switchOn(Object* o, std::string_view field) {
  if (isSet(o, field)) o->setActive(true);
}

void GoalFloorBase::switchOff(Object* o, std::string_view field) {
  if (isSet(o, field)) o->setActive(false);
}

}  // namespace bc::core
