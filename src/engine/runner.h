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
  enum class Kind { Press, Move, Release, Click, Ad, Step };
  std::uint64_t frame = 0;
  Kind kind = Kind::Press;
  float x = 0, y = 0;
  std::string object;  // click: name or path; ad: "close" or "watch"
  int line = 0;
  double seconds = 0;  // step: real seconds of this frame and the next ones
};

// One command a line: "FRAME press X Y", "FRAME move X Y", "FRAME release", "FRAME click OBJECT",
// "FRAME ad close", "FRAME ad watch" (the advert on screen), "FRAME step SECONDS" (the real length
// of this frame and the ones after it, as a window's pacing gave them; from 0 to 1); '#' starts a
// comment. Commands are kept in frame order (stable within a frame).
std::optional<std::vector<ScriptCommand>> parseScript(std::string_view text, std::string& error);

// "WxH" with both sides from 1 to 16384 pixels.
bool parseSize(std::string_view text, int& width, int& height);

// Applies one script command to the game's input (runFrames and a replay share it); a step sets
// `dt`.
void applyScriptCommand(Game& game, const ScriptCommand& c, double& dt);

// Plays `frames` frames of 1/fps real seconds each (until a step command says otherwise), feeding
// the script. Stops early when the game
// quits. `afterFrame` runs at the end of every frame. Returns the number of frames played.
std::uint64_t runFrames(Game& game, const std::vector<ScriptCommand>& script, std::uint64_t frames,
                        double fps, const std::function<void()>& afterFrame = {});

// Every object (active, parent, world position, body), every behaviour (class, enabled, public
// fields), the class-wide counters and the stored settings.
nlohmann::json dumpGame(Game& game);

}  // namespace bc
