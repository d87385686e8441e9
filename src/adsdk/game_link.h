// SPDX-License-Identifier: GPL-3.0-or-later
// The SDK inside one game: driven by the game's frames, traced into the game's trace, and the hand
// over of advert events to the game thread.
//
// The link is a service of its Game (Game::addService): at each frame boundary (step 6) it moves
// the SDK's clock to the game's real time and waits for the SDK's thread, so that the events due
// by then are queued for this frame's step 6; while an advert is on screen it holds the game still,
// as a full-screen advert does. Every advert event and every call on an advert appears in the trace
// as `ad` {kind, what}, written on the game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "adsdk/adsdk.h"
#include "engine/behaviour.h"
#include "engine/game.h"

namespace bc::adsdk {

class GameLink : public GameService {
 public:
  GameLink(Game& game, Settings settings);
  ~GameLink() override;
  Sdk& sdk() { return *sdk_; }

  void frameBoundary() override;
  bool holdsGame() const override;
  bool scriptAction(std::string_view verb, std::string_view argument) override;

 private:
  Game& game_;
  std::unique_ptr<Sdk> sdk_;
};

// Gives `game` an SDK with these settings (the first call wins) and returns it.
Sdk& attach(Game& game, const Settings& settings);
// The game's SDK, attached with the default settings if it has none yet.
Sdk& sdkOf(Game& game);

// Initialises the game's SDK with the publisher's application identifier, which it also stores
// in `appId`.
Sdk& initialize(Game& game, std::string& appId);

// The one place that writes the `ad` trace event.
void traceAd(Game& game, AdKind kind, std::string_view what);

// A subscriber for an advert event that runs `handler` of behaviour `b` on the game thread, in step
// 6 of a frame. An event for a behaviour that is gone by then (its scene was replaced) is dropped.
template <class B>
Handler handOver(B& b, void (B::*handler)(const AdEvent&)) {
  Game* game = &b.game();
  std::uint64_t id = b.id();
  return [game, id, handler](const AdEvent& e) {
    game->post([game, id, handler, e] {
      if (Behaviour* live = game->findBehaviour(id)) (static_cast<B*>(live)->*handler)(e);
    });
  };
}

}  // namespace bc::adsdk
