// SPDX-License-Identifier: GPL-3.0-or-later
// The level select's pictures: each level drawn once from its own scene, as it stands a few frames
// in, through its camera at the full look, small, and kept as a PNG in a cache folder under a name
// made from the bytes of the level's file and of every prefab, so a later run only reads it back
// and a changed level is drawn again. The installed game keeps them in the player's cache; no
// picture is made at build time.
//
// Contract: game thread, with the window's GL context current (makeNext and the destructor).
// Pictures are made in a game of their own, with a store of its own: the player's game and its
// trace never see them. A level that does not load has no picture (its button stays plain).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/png.h"
#include "frontend/redraw.h"

namespace bc {
class Game;
class Registry;
}  // namespace bc

namespace bc::frontend {

class Renderer;

class LevelPictures {
 public:
  static constexpr int kWidth = 162, kHeight = 288;  // 9:16, as the game's view
  static constexpr int kFramesIn = 10;               // the level a sixth of a second in

  // `cacheDir` empty: pictures are made every run and kept in memory only.
  LevelPictures(const Registry& registry, std::filesystem::path assetsDir,
                std::filesystem::path cacheDir, std::function<void(const std::string&)> log);
  ~LevelPictures();
  LevelPictures(const LevelPictures&) = delete;
  LevelPictures& operator=(const LevelPictures&) = delete;

  // Reads or draws the first of `levels` that has no picture yet. False when none was missing.
  bool makeNext(const std::vector<int>& levels);
  // Where a level's button picture lies: a square from the middle of the level's picture (from
  // its goal down to the waiting ball), open and dimmed for a locked level, all in one GL texture
  // (RGB, rows top first) so that the menu draws them together in one call. `texture` is 0 until
  // the picture is made.
  struct Picture {
    unsigned texture = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;      // open
    float lu0 = 0, lv0 = 0, lu1 = 0, lv1 = 0;  // locked
  };
  Picture picture(int level) const;
  unsigned texture(int level) const { return picture(level).texture; }
  static constexpr int kSquare = 112;  // texels a side of a button's picture
  bool has(int level) const { return slots_.count(level) > 0; }
  // Pictures read back from the cache, and those drawn, this run.
  int read() const { return read_; }
  int drawn() const { return drawn_; }
  // Where the picture of `level` is kept, or empty when it cannot be (no cache, no file).
  std::filesystem::path cacheFile(int level) const;

 private:
  bool draw(int level, Image& out);
  bool upload(int level, const Image& img);
  // The shared texture's slots: each level's open and locked squares side by side.
  static constexpr int kColumns = 16, kRows = 8;

  const Registry& registry_;
  std::filesystem::path assetsDir_, cacheDir_;
  std::function<void(const std::string&)> log_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<Renderer> renderer_;
  Canvas canvas_;
  bool broken_ = false;  // no renderer or canvas to be had: no pictures at all
  std::uint64_t prefabsKey_ = 0;
  unsigned atlas_ = 0;
  std::map<int, int> slots_;  // level -> slot of the shared texture
  std::set<int> failed_;
  int read_ = 0, drawn_ = 0;
};

}  // namespace bc::frontend
