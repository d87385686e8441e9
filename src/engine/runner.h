// SPDX-License-Identifier: GPL-3.0-or-later
// Headless play: pointer scripts, the run loop and the final-state dump.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bc {

class Game;

struct ScriptCommand {
  enum class Kind { Press, Move, Release, Click, Ad };
  std::uint64_t frame = 0;
  Kind kind = Kind::Press;
  float x = 0, y = 0;
  std::string object;  // click: name or path; ad: "close" or "watch"
  int line = 0;
};

// One command a line: "FRAME press X Y", "FRAME move X Y", "FRAME release", "FRAME click OBJECT",
// "FRAME ad close", "FRAME ad watch" (the advert on screen); '#' starts a comment. Commands are
// kept in frame order (stable within a frame).
std::optional<std::vector<ScriptCommand>> parseScript(std::string_view text, std::string& error);

// "WxH" with both sides from 1 to 16384 pixels.
bool parseSize(std::string_view text, int& width, int& height);

// Plays `frames` frames of 1/fps real seconds each, feeding the script. Stops early when the game
// quits. `afterFrame` runs at the end of every frame. Returns the number of frames played.
std::uint64_t runFrames(Game& game, const std::vector<ScriptCommand>& script, std::uint64_t frames,
                        double fps, const std::function<void()>& afterFrame = {});

// Every object (active, parent, world position, body), every behaviour (class, enabled, public
// fields), the class-wide counters and the stored settings.
nlohmann::json dumpGame(Game& game);

}  // namespace bc
