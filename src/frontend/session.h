// A game played in a window: the window, renderer, interface and sound around one Game, stepped a
// frame at a time. `ballchain play` loops over step(); tests step it themselves and push SDL
// events to play the pointer.
// Contract: SDL video is initialised before open() and outlives the session; game thread only.
// The session holds the game by reference and installs its render and sound callbacks, which it
// removes again when destroyed.
#pragma once

#include <memory>
#include <string>

#include "frontend/ad_overlay.h"
#include "frontend/audio.h"
#include "frontend/pacing.h"
#include "frontend/png.h"
#include "frontend/pointer.h"
#include "frontend/renderer.h"
#include "frontend/ui.h"
#include "frontend/window.h"

namespace bc {
class Game;
}

namespace bc::frontend {

struct SessionOptions {
  WindowOptions window;
  bool mute = false;
  // Fixed 1/60 s frames without sleeping (reproducible runs), instead of real time and pacing.
  bool fixedFrames = false;
  bool keepEveryFrame = false;  // read every frame back for a screenshot
};

class Session {
 public:
  explicit Session(Game& game);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool open(const SessionOptions& options, std::string& error);
  // Handles the window's events, plays one frame (unless paused), shows it and waits for the next
  // one. False when the window was closed or the game quit.
  bool step();

  bool paused() const { return paused_; }
  const Image& lastPicture() const { return picture_; }
  // Reads the frame just drawn (before it is shown) into lastPicture() on the next step.
  void keepNextFrame() { keepNext_ = true; }
  Window& window() { return window_; }
  const PointerMap& map() const { return map_; }
  const Renderer& renderer() const { return renderer_; }
  Audio* audio() { return audio_.get(); }
  int buttonPresses() const { return presses_; }

 private:
  void measure();
  void draw(bool live);
  void onWindowEvent(int event);

  Game& game_;
  SessionOptions options_;
  Window window_;
  Renderer renderer_;
  Ui ui_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<AdOverlay> overlay_;  // when the game has an advertising SDK
  PointerRouter router_;
  PointerMap map_;
  PointerFrame pointer_;
  int drawW_ = 0, drawH_ = 0;
  bool open_ = false, paused_ = false, keepNext_ = false;
  int presses_ = 0;
  FramePacer pacer_;
  std::chrono::steady_clock::time_point last_;
  Image picture_;
};

}  // namespace bc::frontend
