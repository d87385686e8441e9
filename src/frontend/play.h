// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain play`: the game in a window, with sound, from the menu or a given scene.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "adsdk/settings.h"
#include "frontend/aim_guide.h"
#include "frontend/probe.h"
#include "frontend/quality.h"

namespace bc {
class Object;
class Registry;
}  // namespace bc

namespace bc::frontend {

struct PlayOptions {
  int scene = 0;
  // The window for this run; unset, the player's preference (full screen or a 540x960 window).
  std::optional<bool> fullscreen;
  std::string size;  // window points, WxH; given, the run is windowed at that size
  bool mute = false;
  std::filesystem::path dataDir;
  std::filesystem::path prefsDir;     // the window's preferences
  std::filesystem::path oldPrefsDir;  // where earlier versions kept them, if to be moved from
  std::filesystem::path assetsDir = "assets";
  std::filesystem::path localeDir;  // the translations' catalogues (i18n.h); none: English
  // Above 0: play this many frames of a fixed 1/60 s, without sleeping, then quit. The same
  // arguments then give the same pictures.
  std::uint64_t frames = 0;
  std::string screenshot;  // PNG of the last frame drawn
  std::string trace;       // the game's trace as JSON Lines (as `ballchain run --trace` writes it)
  adsdk::Settings ads;     // the simulated advertising network
  Quality quality = Quality::Auto;
  std::optional<AimGuide> aimGuide;  // given: overrides the preference for this run
  // Frame statistics on standard error: a line every few seconds and one for the whole run.
  bool stats = false;
  // Level authors: this scene file instead of build index `scene`, reloaded on every edit of it
  // or of a prefab it uses when `watch` is on.
  // Played with build index `scene` when `sceneGiven`, else as a scene of no index (Restart reads
  // the file again).
  std::filesystem::path sceneFile;
  bool sceneGiven = false;
  bool watch = false;
  // Level packs for the menu: each folder of `packsDir` (the data folder's levels/), and `pack`
  // (--pack), listed first. With `startInPack`, play starts at the pack's level `scene`.
  std::filesystem::path packsDir;
  std::filesystem::path pack;
  bool startInPack = false;
  ProbeRules probe;  // the game's rules as the F2 probe shows them
  // Each level opens with its card and fly-over; `target` picks what the fly-over shows besides
  // the goal floors.
  bool intro = true;
  std::function<bool(const Object&)> target;
  std::filesystem::path picturesDir;  // where the level select's pictures are kept
};

// Plays until the window closes or the game quits. Returns the process exit code: the game's own
// on quit, 0 when the window is closed, 1 when no window or scene can be had, 2 on bad options.
int play(const Registry& registry, const PlayOptions& options);

}  // namespace bc::frontend
