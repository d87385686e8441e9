// SPDX-License-Identifier: GPL-3.0-or-later
#include "adsdk/game_link.h"

#include "engine/events.h"

namespace bc::adsdk {

// Ties one Sdk to one Game. Both observers feed the game's trace, each frame boundary moves the
// SDK's clock to the game's real time, and script actions stand in for the viewer's taps. sdkOf()
// creates the link on first use, so chosen settings must go through attach() before that.
GameLink::GameLink(Game& game, Settings settings)
    : game_(game), sdk_(std::make_unique<Sdk>(std::move(settings))) {
  Game* g = &game_;
  sdk_->setEventObserver([g](const Ad& ad, const AdEvent& e) {
    AdKind kind = ad.kind();
    EventKind what = e.kind;
    // Runs on the SDK's worker, so the trace is written through post(), with copies because the
    // advert and event may be gone by then.
    g->post([g, kind, what] { traceAd(*g, kind, toString(what)); });
  });
  sdk_->setCallObserver([g](const Ad& ad, std::string_view what) { traceAd(*g, ad.kind(), what); });
}

GameLink::~GameLink() {
  // The SDK's thread may be posting into the game; stop it before anything else goes.
  sdk_.reset();
}

void GameLink::frameBoundary() {
  sdk_->advanceTo(game_.time().realTime);
}

bool GameLink::holdsGame() const {
  return sdk_->showing();
}

bool GameLink::scriptAction(std::string_view verb, std::string_view argument) {
  if (verb != "ad") return false;
  return argument == "watch" ? sdk_->watch() : argument == "close" && sdk_->close();
}

Sdk& attach(Game& game, const Settings& settings) {
  // An existing link keeps its settings; the ones passed here are then ignored.
  if (auto* link = game.service<GameLink>()) return link->sdk();
  auto& link = static_cast<GameLink&>(game.addService(std::make_unique<GameLink>(game, settings)));
  return link.sdk();
}

Sdk& sdkOf(Game& game) {
  if (auto* link = game.service<GameLink>()) return link->sdk();
  return attach(game, Settings{});
}

Sdk& initialize(Game& game, std::string& appId) {
  Sdk& sdk = sdkOf(game);
  appId = sdk.settings().appId;
  sdk.initialize(appId);
  return sdk;
}

void traceAd(Game& game, AdKind kind, std::string_view what) {
  game.record(event::Ad{toString(kind), std::string(what)});
}

}  // namespace bc::adsdk
