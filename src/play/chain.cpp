// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/chain.h"

#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::play {

namespace {

// Makes a board dip, sound and release the next ball when a ball lands on it, with one class set
// up by the rows of a table. At compile time each row's sondurucu list becomes indices and the row
// is checked; at registration the row becomes a class with just the references it uses.
// onContact() turns the touching object into a ball number and takes either the path with
// once-flags or the one without. Both paths share the same steps for dipping, sounding and
// switching on, but not their order.
constexpr std::string_view kAllSondurucu =
    "sondurucuo sondurucut sondurucutr sondurucufv sondurucuf sondurucusix sondurucusv";
// Here sondurucuf comes before sondurucufv, the reverse of the list above. switchSondurucuOn()
// follows the written order, so sorting a list changes the order in which the objects come on.
constexpr std::string_view kFirstFiveSondurucu =
    "sondurucuo sondurucut sondurucutr sondurucuf sondurucufv";

// clang-format off
constexpr ChainSpec kChains[] = {
    // name               n  d     ball 20     sondurucu on: ball, objects in order   numbered off  removes topkodu  every contact
    {"callballtwo",        2, 0.5f, ""},
    {"callballthree",      3, 1.5f, "",         2, "sondurucuo sondurucut"},
    {"uctopcagirma",       3, 0.5f, ""},
    {"callballfour",       4, 0.5f, ""},
    {"callballfive",       5, 1.0f, "",         0, "",                      false,        true},
    {"callballsix",        6, 1.0f, ""},
    {"callballsevven",     7, 0.5f, ""},
    {"callballeight",      8, 0.5f, ""},
    {"callballnine",       9, 1.0f, ""},
    {"callballten",       10, 1.5f, "",         9, kAllSondurucu,           true},
    {"callballtenn",      10, 0.5f, ""},
    {"callballeleven",    11, 1.0f, ""},
    {"callballtwelve",    12, 1.0f, ""},
    {"callballthirteen",  13, 1.0f, ""},
    {"callballfourteen",  14, 1.0f, ""},
    {"callballfifteen",   15, 1.0f, ""},
    {"callballsixteen",   16, 1.0f, ""},
    {"callballseventeen", 17, 1.0f, ""},
    {"callballeighteen",  18, 1.0f, ""},
    {"callballnineteen",  19, 1.0f, ""},
    {"callballtwenty",    20, 1.5f, "yirmi",    0, "",                      true},
    {"callballtwentyy",   20, 1.0f, "yirmitop"},
    // Dips and sounds on every contact of balls 1 and 2; balls 3 to 19 only release the next.
    {"callball",          20, 1.5f, "yirmi",    2, kFirstFiveSondurucu,     false,        false,           true},
};
// clang-format on

constexpr auto kSondurucuOrders =
    parseEachRow(kChains, [](const ChainSpec& s) { return parseSondurucu(s.sondurucu); });

constexpr bool rowValid(const ChainSpec& s, const SondurucuOrder& o) {
  // Written as a negation so that a dip that is not a number fails too.
  if (s.balls < 2 || s.balls > core::kMaxBalls || !(s.dip > 0) || !o.ok) return false;
  // Ball 20 has no fixed field name, so a row needs one exactly when it reaches that ball.
  if (s.ball20.empty() != (s.balls < core::kMaxBalls)) return false;
  if (s.everyContact && s.balls != core::kMaxBalls) return false;
  // The list and the ball that triggers it go together. That ball must be below the row's count,
  // because onContact() ignores the last ball: callballten can use 9 but not 10.
  if ((o.count > 0) != (s.sondurucuBall > 0) || s.sondurucuBall >= s.balls) return false;
  return true;
}

static_assert(everyRowValid(rowValid, kChains, kSondurucuOrders),
              "a chain row has a bad ball count, ball-20 name or sondurucu list");

}  // namespace

std::span<const ChainSpec> chainSpecs() {
  return kChains;
}

ChainActivator::ChainActivator(const ChainSpec& row, const SondurucuOrder& order)
    : spec_(&row), order_(&order) {}

void ChainActivator::onContact(Object& other) {
  // Built at the first contact, since the constructor gets only table data and no game to look
  // names up in.
  if (!roster_) roster_.emplace(game());
  int k = roster_->ordinal(other);
  // The last ball has no successor to release: with four balls, contacts of 1 to 3 act and 4 does
  // nothing.
  if (k == 0 || k >= spec_->balls) return;
  if (spec_->everyContact)
    unflagged(k);
  else
    flagged(k);
}

// The flags hold back only the dip and the sounds. Releasing ball k+1 and the row's extras happen
// again at every contact of ball k, so these steps must stand being repeated.
void ChainActivator::flagged(int k) {
  if (!tahta_[k]) crash();
  if (!durursa_[k]) playSounds();
  durursa_[k] = true;
  tahta_[k] = true;
  // The landed ball must not be shot again once the next one is in play.
  if (spec_->removesLauncher && isSet(ball_[k], ballField(*spec_, k)))
    if (Behaviour* launcher = ball_[k]->find(kLauncherClass)) ball_[k]->removeBehaviour(launcher);
  switchBall(k + 1);
  if (k == spec_->sondurucuBall) switchSondurucuOn();
  if (spec_->numberedOff && isSet(numbered_[k], kNumberedNames[k - 1]))
    numbered_[k]->setActive(false);
}

// Ball 1 releases its successor before the sounds and ball 2 after them, so the two branches
// cannot be merged without changing the order of effects.
void ChainActivator::unflagged(int k) {
  if (k == 1) {
    crash();
    switchBall(2);
    playSounds();
  } else if (k == 2) {
    crash();
    playSounds();
    switchBall(3);
  } else {
    switchBall(k + 1);
  }
  if (k == spec_->sondurucuBall) switchSondurucuOn();
}

void ChainActivator::switchSondurucuOn() {
  for (int i = 0; i < order_->count; ++i) {
    int s = order_->index[i];
    if (isSet(sondurucu_[s], kSondurucuNames[s])) sondurucu_[s]->setActive(true);
  }
}

// Each dip schedules its own return. Two overlapping dips of 0.5 put the board 1.0 down, and each
// crass() raises it by 0.5. The name passed to invoke() has to match the one given in
// registerMembers().
void ChainActivator::crash() {
  Object& board = object();
  ++dips_;
  board.translate(board.rotation().rotate({0, -spec_->dip, 0}), Space::World);
  invoke("crass", kDipReturnDelay);
}

// Uses the rotation at the moment of return, so the board comes back to its starting place only if
// it has not turned in between.
void ChainActivator::crass() {
  Object& board = object();
  board.translate(board.rotation().rotate({0, spec_->dip, 0}), Space::World);
}

void ChainActivator::playSounds() {
  if (isSet(m_MyAudioSource, "m_MyAudioSource")) m_MyAudioSource->playSound();
  if (isSet(m_MyAudioSources, "m_MyAudioSources")) m_MyAudioSources->playSound();
}

void ChainActivator::switchBall(int j) {
  if (isSet(ball_[j], ballField(*spec_, j))) ball_[j]->setActive(true);
}

// The level data spells ball 3's field with a double p, and ball 20's differs between rows; the
// other fields carry the ball's own name.
std::string_view ChainActivator::ballField(const ChainSpec& row, int j) {
  if (j == 3) return "ucuncutopp";
  if (j == core::kMaxBalls) return row.ball20;
  return core::ballName(j);
}

void ChainActivator::registerMembers(Registry& registry) {
  registerRows<ChainActivator>(
      registry, kChains,
      [](ClassBuilder<ChainActivator>& c, const ChainSpec& row, std::size_t i) {
        const SondurucuOrder& order = kSondurucuOrders[i];
        c.field("m_MyAudioSource", &ChainActivator::m_MyAudioSource, Needs::Sound)
            .field("m_MyAudioSources", &ChainActivator::m_MyAudioSources, Needs::Sound);
        // Ball 1 is never switched on by a board, so its reference exists only where its launcher
        // is removed: callballfive takes balls 1 to 5, callballfour 2 to 4. The accessor captures
        // j by value because it outlives the loop.
        for (int j = row.removesLauncher ? 1 : 2; j <= row.balls; ++j)
          c.refAt(std::string(ballField(row, j)), [j](ChainActivator& a) {
             return &a.ball_[j];
           }).namesOneOf(core::kBallNames, core::kRosterBall);
        // Declares the fields in the order of kSondurucuNames, whatever the row's switch-on order,
        // and leaves out those the row does not use.
        for (std::size_t s = 0; s < kSondurucuNames.size(); ++s) {
          bool used = false;
          for (int n = 0; n < order.count; ++n) used = used || order.index[n] == int(s);
          if (used)
            c.refAt(std::string(kSondurucuNames[s]),
                    [s](ChainActivator& a) { return &a.sondurucu_[s]; });
        }
        if (row.numberedOff)
          for (int k = 1; k < row.balls; ++k)
            c.refAt(std::string(kNumberedNames[k - 1]),
                    [k](ChainActivator& a) { return &a.numbered_[k]; });
        c.method("crass", &ChainActivator::crass);
      },
      [](const ChainSpec& row, std::size_t i) {
        // The activator keeps pointers to the row and its order; both are in constexpr tables at
        // namespace scope and so outlive it.
        return std::make_unique<ChainActivator>(row, kSondurucuOrders[i]);
      });
}

void registerChainActivators(Registry& registry) {
  ChainActivator::registerMembers(registry);
}

}  // namespace bc::play
