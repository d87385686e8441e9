// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/counting_floors.h"

#include <array>
#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::play {

namespace {

// Counts tagged ball contacts on goal floors and schedules the later play-again check, with one
// class set up by two tables. One table holds each member's settings, the other its fields in
// declared order; a compile-time check makes them agree, and registration then reads both by the
// same index. A tagged contact raises die and runs Kill(), while the named ball also starts the
// delayed againp(), which may switch the sondurucu objects off. Zeminleviki stands apart: it
// counts in a counter kept by the game and only logs.
constexpr std::string_view kThreeSondurucu = "sondurucuo sondurucut sondurucutr";
// The order matters twice: againp() switches the objects off in it, and fieldsMatch() wants the
// declared fields to name them in the same order.
constexpr std::string_view kFiveSondurucu =
    "sondurucuo sondurucut sondurucutr sondurucuf sondurucufv";
constexpr std::string_view kSevenSondurucu =
    "sondurucuo sondurucut sondurucutr sondurucuf sondurucufv sondurucusix sondurucusv";

// clang-format off
constexpr CountingFloorSpec kCountingFloors[] = {
    // name                       N   kayit named ball   delay each  launcher win object         sound  switched off     time scale, Kill each frame
    {"zemincallballfourslashtwo",  4,  7,   "dorttop",   15,   0,    true,    "nextlevbut",      true,  kThreeSondurucu},
    {"zemincallballfiveslashtwo",  5,  9,   "bestop",    15,   0,    true,    "nextlevbut",      true,  kFiveSondurucu},
    {"zemincallballten",          10, 13,   "ontop",     15,   15,   true,    "nextlevbut",      true,  kSevenSondurucu,  4},
    {"zemincallballtwenty",       20, 15,   "yirmitop",  15,   15,   true,    "nextlevbut",      true,  ""},
    {"zeminlevikii",               3,  3,   "ucuncutop", 15,   0,    true,    "nextlevbut",      true,  kFiveSondurucu},
    {"zeminlevuc",                 4,  4,   "dorttop",   15,   0,    false,   "nextlevelbutton", false, ""},
    {"zeminlevdort",               5,  5,   "bestop",    15,   0,    false,   "leveldorttopu",   false, ""},
    {"zeminlevbes",                6,  5,   "altıtop",   15,   0,    false,   "leveldorttopu",   false, ""},
    {"zeminscr",                   2,  2,   "ikincitop", 10,   0,    false,   "nextlevbutt",     false, "",               0, true},
};

// The same members with their public fields in declared order.
constexpr CountingFloorFields kDeclaredFields[] = {
    {"zemincallballfourslashtwo", "kayit die nextlevbut Play_again sondurucuo sondurucut sondurucutr dorttop m_MyAudioSource"},
    {"zemincallballfiveslashtwo", "kayit die nextlevbut Play_again sondurucuo sondurucut sondurucutr sondurucuf sondurucufv bestop m_MyAudioSource"},
    {"zemincallballten",          "kayit die nextlevbut Play_again sondurucuo sondurucut sondurucutr sondurucuf sondurucufv sondurucusix sondurucusv ontop m_MyAudioSource"},
    {"zemincallballtwenty",       "kayit die nextlevbut Play_again yirmitop m_MyAudioSource"},
    {"zeminlevikii",              "kayit die nextlevbut Play_again sondurucuo sondurucut sondurucutr sondurucuf sondurucufv ucuncutop m_MyAudioSource"},
    {"zeminlevuc",                "kayit die Play_again nextlevelbutton"},
    {"zeminlevdort",              "kayit die leveldorttopu Play_again"},
    {"zeminlevbes",               "kayit die leveldorttopu Play_again"},
    {"zeminscr",                  "kayit die nextlevbutt Play_again"},
};
// clang-format on

constexpr auto kSwitchedOff = parseEachRow(
    kCountingFloors, [](const CountingFloorSpec& s) { return parseSondurucu(s.switchedOff); });

// Calls fn(token) for each space-separated token.
template <class F>
constexpr void eachToken(std::string_view text, F fn) {
  // Empty tokens are skipped, so doubled or trailing spaces do no harm. The same walk serves the
  // compile-time check and the registration, so both split a field list alike.
  while (!text.empty()) {
    std::size_t space = text.find(' ');
    std::string_view item = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (!item.empty()) fn(item);
  }
}

constexpr int sondurucuIndex(std::string_view name) {
  for (std::size_t i = 0; i < kSondurucuNames.size(); ++i)
    if (kSondurucuNames[i] == name) return static_cast<int>(i);
  // Tells fieldsMatch() that the name is no sondurucu object. Registration uses the result
  // directly as an array index, which relies on that check having refused unknown names.
  return -1;
}

// The declared fields must be exactly what the member's columns use: kayit and die first, the
// win object and the panel, the sound where it has one, the named-ball reference where tagged
// contacts disable its launcher, and the sondurucu objects the panel switches off, in that order.
constexpr bool fieldsMatch(const CountingFloorSpec& s, const CountingFloorFields& d,
                           const SondurucuOrder& off) {
  // The tables are paired by position, so this catches a row that was added or moved in only one
  // of them.
  if (s.name != d.name) return false;
  bool ok = true;
  int at = 0, win = 0, panel = 0, sound = 0, named = 0, sondurucu = 0;
  // The first two fields are checked by position, the others by role. Win object, panel, sound and
  // named ball may stand anywhere after them, but sondurucu names must come in switch-off order.
  // Once ok is false that index no longer advances, so it stays within the list.
  eachToken(d.fields, [&](std::string_view f) {
    if (at == 0)
      ok = ok && f == "kayit";
    else if (at == 1)
      ok = ok && f == "die";
    else if (f == s.winField)
      ++win;
    else if (f == "Play_again")
      ++panel;
    else if (f == "m_MyAudioSource")
      ++sound;
    else if (f == s.namedBall)
      ++named;
    else if (sondurucuIndex(f) >= 0)
      ok = ok && sondurucu < off.count && off.index[sondurucu++] == sondurucuIndex(f);
    else
      ok = false;
    ++at;
  });
  // The walk refuses strange names; these totals catch missing and repeated ones. For zeminlevuc,
  // "kayit die Play_again nextlevelbutton" gives one win object, one panel and no sound or named
  // ball, which fits a row with both columns false.
  return ok && win == 1 && panel == 1 && sound == int(s.winSound) &&
         named == int(s.disablesLauncher) && sondurucu == off.count;
}

constexpr bool rowValid(const CountingFloorSpec& s, const CountingFloorFields& d,
                        const SondurucuOrder& off) {
  if (s.balls < 2 || core::ballOrdinal(s.namedBall) == 0 || !off.ok) return false;
  // Each floor schedules the named ball's check, so that delay must be positive. For the other two
  // columns 0 is allowed and means the feature is off.
  if (!(s.namedDelay > 0) || s.eachDelay < 0 || s.timeScale < 0) return false;
  return fieldsMatch(s, d, off);
}

static_assert(everyRowValid(rowValid, kCountingFloors, kDeclaredFields, kSwitchedOff),
              "a counting-floor row disagrees with its declared fields");

}  // namespace

std::span<const CountingFloorSpec> countingFloorSpecs() {
  return kCountingFloors;
}

std::span<const CountingFloorFields> countingFloorFields() {
  return kDeclaredFields;
}

// Keeps pointers to the row and the switch-off list, so both must outlive the floor. The named
// ball is turned into its number once, and contacts then compare against that number.
CountingGoalFloor::CountingGoalFloor(const CountingFloorSpec& row, const SondurucuOrder& off)
    : GoalFloorBase({row.balls, core::WinButton::Immediate, row.winSound, row.winField}),
      spec_(&row),
      off_(&off),
      named_(core::ballOrdinal(row.namedBall)) {
  // Not the same number as the row's ball count: zemincallballten has 10 balls and a kayit of 13.
  kayit = row.kayit;
}

void CountingGoalFloor::update() {
  Kill();
}

void CountingGoalFloor::onContact(Object& other) {
  if (!roster_) roster_.emplace(game());
  // Two independent blocks: the named ball, tagged like every ball, runs both.
  if (other.tagSym() == roster_->tagBall) {
    // Raised before Kill(), so that its test includes the present contact.
    ++die;
    Kill();
    // Each tagged contact schedules a check of its own, so several can be pending and againp() has
    // to cope with running more than once.
    if (spec_->eachDelay > 0) invoke("againp", spec_->eachDelay);
    if (spec_->disablesLauncher) disableLauncher();
  }
  if (roster_->isBall(other, named_)) {
    // Zero leaves the game's speed alone. On zemincallballten the named ball, being tagged, first
    // runs the block above, then sets the scale to 4, schedules another check and brings die up by
    // 2 in all.
    if (spec_->timeScale > 0) game().setTimeScale(spec_->timeScale);
    invoke("againp", spec_->namedDelay);
    ++die;  // never tested here: the next tagged contact adds one before its test
  }
}

void CountingGoalFloor::againp() {
  // A true result ends the call here, with the sondurucu objects left as they are.
  if (playAgainCheck(Play_again, "Play_again")) return;
  for (int i = 0; i < off_->count; ++i) {
    int s = off_->index[i];
    switchOff(sondurucu_[s], kSondurucuNames[s]);
  }
}

// Disabled, not removed: a sontop that has not shot yet can then never shoot.
void CountingGoalFloor::disableLauncher() {
  // Without the reference, or when the ball carries no such behaviour, there is nothing to
  // disable. Later tagged contacts come here again and just set the same state.
  if (!isSet(namedBall_, spec_->namedBall)) return;
  if (Behaviour* launcher = namedBall_->find(kLastLauncherClass)) launcher->setEnabled(false);
}

void CountingGoalFloor::registerMembers(Registry& registry) {
  registerRows<CountingGoalFloor>(
      registry, kCountingFloors,
      [](ClassBuilder<CountingGoalFloor>& c, const CountingFloorSpec& row, std::size_t i) {
        core::addCountFields(c);
        int at = 0;
        // Follows the declared list, so the fields are registered in that order. Win objects have
        // different names in the level data, such as leveldorttopu, but all fill the one member
        // nextlevbut. The last branch can take any leftover name as a sondurucu object because
        // fieldsMatch() has refused all others.
        eachToken(kDeclaredFields[i].fields, [&](std::string_view f) {
          std::string name(f);
          // addCountFields() has already been called for the count fields, so the first two names
          // are passed over.
          if (at++ < 2) return;  // kayit and die
          if (f == row.winField)
            c.field(name, &CountingGoalFloor::nextlevbut).namesAButton();
          else if (f == "Play_again")
            c.field(name, &CountingGoalFloor::Play_again);
          else if (f == "m_MyAudioSource")
            c.field(name, &CountingGoalFloor::m_MyAudioSource, Needs::Sound);
          else if (f == row.namedBall)
            c.refAt(name, [](CountingGoalFloor& g) {
               return &g.namedBall_;
             }).namesOneOf(core::kBallNames, core::kRosterBall);
          else
            c.refAt(name,
                    [s = sondurucuIndex(f)](CountingGoalFloor& g) { return &g.sondurucu_[s]; });
        });
        // Must stay the name that onContact() passes to invoke().
        c.method("againp", &CountingGoalFloor::againp);
        // update() does nothing but call Kill(). Without its hook a floor runs Kill() on contacts
        // only; zeminscr is the one row that keeps it.
        if (!row.killEachFrame) c.withoutHooks(kHookUpdate);
      },
      [](const CountingFloorSpec& row, std::size_t i) {
        return std::make_unique<CountingGoalFloor>(row, kSwitchedOff[i]);
      });
}

void Zeminleviki::onContact(Object& other) {
  // The tag is looked up at the first contact and kept, so later contacts only compare symbols.
  if (!tagBall_) tagBall_ = game().intern(core::kTagBall);
  if (other.tagSym() == *tagBall_) Kill();
}

void Zeminleviki::Kill() {
  // The counter belongs to the game under the class's name, so floors of this class in one game
  // add to the same count. Testing for equality logs at the contact that reaches the value, not at
  // those after it.
  if (++game().classCounter(kZeminleviki, "die") == kZeminlevikiLogAt)
    game().log(core::kLogNextLevel);
}

void registerCountingFloors(Registry& registry) {
  CountingGoalFloor::registerMembers(registry);
  // Added on its own because it has no row; the table's zeminlevikii is a CountingGoalFloor.
  registry.add<Zeminleviki>(std::string(kZeminleviki));
}

}  // namespace bc::play
