// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/watch.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "adsdk/game_link.h"
#include "engine/file_read.h"
#include "engine/limits.h"
#include "frontend/i18n.h"
#include "frontend/ui_draw.h"

namespace bc::frontend {

namespace {
// Frames after the last shot of a solution for its balls to land and the banner to show.
constexpr std::uint64_t kSolutionSettle = 240;
// A window stall plays no burst of frames afterwards.
constexpr int kMostFramesAStep = 8;
}  // namespace

// Returns none when the file cannot be read within kMaxScriptBytes, when it does not parse, or
// when it has no "# frames: N" line. Level 7 reads solutions/07.script, and a script that says "#
// frames: 600" gives a replay of 600 + 240 = 840 frames.
std::optional<Replay> shippedSolution(const std::filesystem::path& assetsDir, int level) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d.script", level);
  std::string text, why;
  if (!readInputFile(assetsDir / "solutions" / name, kMaxScriptBytes, text, why))
    return std::nullopt;
  auto script = parseScript(text, why);
  std::smatch m;
  static const std::regex frames("# frames: ([0-9]+)");
  // The match keeps iterators into text, not a copy, so text has to stay alive and unchanged until
  // m[1] has been read below.
  if (!script || !std::regex_search(text, m, frames)) return std::nullopt;
  return solutionReplay(level, std::move(*script), std::stoull(m[1].str()) + kSolutionSettle);
}

Watch::Watch(Game& like, Replay replay, bool solution)
    : replay_(std::move(replay)), solution_(solution), like_(&like) {
  start();
}

// Serves both the constructor and Again, so it renews all that a run changes: store, game, error
// and owed time. The pause and the speed are not touched here, which is why act() clears the pause
// itself and a chosen 2x carries over into the next run.
void Watch::start() {
  store_ = MemoryStore{};
  game_ = std::make_unique<Game>(like_->registry(), like_->options());
  // The game gets the address of a member, so store_ must outlive game_; it is declared first and
  // therefore destroyed last.
  game_->setStore(&store_);
  game_->setSceneTable(like_->sceneTable());
  // The same network as the player's, so an advert in the attempt comes as it came.
  if (auto* link = like_->service<adsdk::GameLink>()) adsdk::attach(*game_, link->sdk().settings());
  error_.clear();
  owed_ = 0;
  // ok() looks only at error_, so a refusal that brings no message still needs some text to count
  // as a failure.
  if (!player_.begin(*game_, replay_, error_) && error_.empty()) error_ = "it does not play";
}

// Works as a debt of recorded time: window time adds to it, each frame played pays its own length.
// With 0.02 s at 2x, 0.04 s is owed; frames of 0.016 s bring that to 0.024, 0.008 and -0.008, so
// three play and the overpayment shortens the next call's share.
void Watch::advance(double realSeconds) {
  if (paused_ || over() || !ok()) return;
  owed_ += realSeconds * speed_;
  for (int n = 0; n < kMostFramesAStep * speed_ && !over(); ++n) {
    // The frame's recorded length is known once it has played; it is paid for afterwards.
    if (owed_ <= 0) break;
    player_.step();
    // The floor makes the debt shrink even on a frame recorded with no length.
    owed_ -= std::max(1e-4, double(game_->time().unscaledDeltaTime));
  }
  // After a stall the rest is dropped, not caught up: 2 s at 1x plays eight frames of 0.016 s and
  // cuts the remaining 1.872 s to 0.1. A negative debt passes unchanged.
  owed_ = std::min(owed_, 0.1);
}

void Watch::act(Action a) {
  switch (a) {
    case Action::Pause:
      paused_ = !paused_;
      break;
    case Action::Speed:
      speed_ = speed_ == 1 ? 2 : 1;
      break;
    case Action::Again:
      paused_ = false;
      start();
      break;
    case Action::None:
    case Action::Exit:
      break;
  }
}

UiRect Watch::barRect() {
  // The title, track and buttons in drawBar() have reference coordinates of their own inside this
  // rectangle, so moving it means moving them too.
  return {40, 1700, 1000, 180};
}

Watch::Action Watch::drawBar(const PointerMap& map, ImFont* font) {
  float s = map.uiScale();
  UiRect bar = map.uiToDrawable(barRect());
  ImGui::SetNextWindowPos(ImVec2(bar.x, bar.y));
  // ImGui takes a size of zero as a request to fit the contents, hence at least one pixel.
  ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, bar.w), std::max(1.0f, bar.h)));
  ImGui::Begin("##watch", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(bar.x, bar.y), ImVec2(bar.x + bar.w, bar.y + bar.h),
                    IM_COL32(16, 20, 30, 255), 36 * s);
  // What is playing, and how far.
  std::string title = solution_ ? tr("The solution") : tr("Your attempt");
  // A replay of no frames shows a full track instead of dividing by zero.
  double share = frames() ? double(played()) / double(frames()) : 1;
  UiRect line = map.uiToDrawable({80, 1712, 920, 50});
  centredText(dl, font, 44 * s, line, title, IM_COL32(230, 236, 250, 255), false);
  UiRect track = map.uiToDrawable({80, 1766, 920, 8});
  dl->AddRectFilled(ImVec2(track.x, track.y), ImVec2(track.x + track.w, track.y + track.h),
                    IM_COL32(80, 90, 110, 255), 4 * s);
  dl->AddRectFilled(ImVec2(track.x, track.y),
                    ImVec2(track.x + track.w * float(share), track.y + track.h),
                    IM_COL32(70, 160, 250, 255), 4 * s);
  Action act = Action::None;
  // ImGui's invisible button takes the input and drawButton() paints the same rectangle. The first
  // press found is kept, and it is only returned: nothing changes until act() is called with it.
  auto button = [&](const char* id, UiRect ref, const std::string& text, const Color& color,
                    Action a) {
    UiRect r = map.uiToDrawable(ref);
    ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
    bool pressed = ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, r.w), std::max(1.0f, r.h)));
    ButtonLook look;
    look.hovered = ImGui::IsItemHovered();
    look.held = ImGui::IsItemActive();
    look.focused = ImGui::IsItemFocused();
    drawButton(dl, font, r, text, color, look, s);
    if (pressed && act == Action::None) act = a;
  };
  const Color blue{0.18f, 0.53f, 0.93f, 1}, grey{0.36f, 0.4f, 0.48f, 1};
  if (over())
    button("##again", {80, 1786, 290, 80}, tr("Again"), blue, Action::Again);
  else
    button("##pause", {80, 1786, 290, 80}, paused_ ? tr("Play") : tr("Pause"), blue, Action::Pause);
  // The label names the speed a tap would bring, not the present one: 2× while playing at 1.
  button("##speed", {395, 1786, 290, 80}, speed_ == 1 ? "2\u00d7" : "1\u00d7", blue, Action::Speed);
  button("##exit", {710, 1786, 290, 80}, tr("Exit"), grey, Action::Exit);
  ImGui::End();
  return act;
}

}  // namespace bc::frontend
