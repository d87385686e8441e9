// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ui.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "frontend/ad_overlay.h"
#include "frontend/fonts.h"
#include "frontend/gl.h"
#include "frontend/i18n.h"
#include "frontend/ui_draw.h"

namespace bc::frontend {
namespace {

void drawBanner(ImDrawList* dl, ImFont* font, const PointerMap& map, const LevelStatus& st,
                int shots) {
  float s = map.uiScale();
  UiRect b = map.uiToDrawable({90, 720, 900, 520});
  drawPanel(dl, b, s);
  centredText(dl, font, 96 * s, map.uiToDrawable({90, 770, 900, 140}), tr("Level complete"),
              IM_COL32(255, 214, 90, 255), true);
  centredText(dl, font, 62 * s, map.uiToDrawable({120, 920, 840, 110}), st.title,
              IM_COL32(255, 255, 255, 255), true);
  std::string took = trn("in %d ball", "in %d balls", static_cast<unsigned long>(shots));
  centredText(dl, font, 54 * s, map.uiToDrawable({120, 1050, 840, 110}), took,
              IM_COL32(200, 215, 240, 255), true);
}

// Under the title: the balls still to shoot, as a count and a row of dots (hollow once shot).
// Once won: the banner over the field, with the level's title and the balls it took, dropping in
// from above as it fades in.
void drawLevelStatus(ImDrawList* dl, ImFont* font, const PointerMap& map, const LevelStatus& st,
                     int shots, float bannerIn) {
  float s = map.uiScale();
  // A level that shows an end screen of its own (the finale) is not covered by the banner.
  if (st.won && st.ownEndScreen) return;
  if (st.won) {
    int from = dl->VtxBuffer.Size;
    drawBanner(dl, font, map, st, shots);
    fadeSince(dl, from, bannerIn, -(1 - bannerIn) * 240 * s);
    return;
  }
  // The play-again panel says how the level ended; a ball still on the pedestal is not left.
  if (st.playAgain) return;
  int total = std::min(st.launchers + shots, 20);
  if (total <= 0) return;
  std::string text = trn("%d ball left", "%d balls left", static_cast<unsigned long>(st.launchers));
  float size = 46 * s;
  float tw = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x;
  float r = 16 * s, gap = 12 * s, dots = total * 2 * r + (total - 1) * gap;
  // A long row of dots shrinks to fit the screen's width (levels of up to 20 balls).
  float room = 1040 * s - (tw + 96 * s);
  if (dots > room && room > 0) {
    r *= room / dots;
    gap *= room / dots;
    dots = room;
  }
  float w = tw + 36 * s + dots + 60 * s, h = 76 * s;
  UiRect area = map.uiToDrawable({0, 190, 1080, 76});
  float x = area.x + (area.w - w) * 0.5f, y = area.y;
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(10, 14, 24, 150), h * 0.5f);
  centredText(dl, font, size, {x + 30 * s, y + (h - size) * 0.5f, 0, 0}, text,
              IM_COL32(255, 255, 255, 255), false);
  float cx = x + 30 * s + tw + 36 * s + r, cy = y + h * 0.5f;
  for (int i = 0; i < total; ++i, cx += 2 * r + gap) {
    if (i < st.launchers)
      dl->AddCircleFilled(ImVec2(cx, cy), r, IM_COL32(255, 255, 255, 255));
    else
      dl->AddCircle(ImVec2(cx, cy), r - 1.5f * s, IM_COL32(255, 255, 255, 140), 0,
                    std::max(1.0f, 3 * s));
  }
}

// Over a play-again panel's top edge: how many balls made it.
void drawMadeIt(ImDrawList* dl, ImFont* font, const PointerMap& map, const Object& panel,
                const LevelStatus& st) {
  float s = map.uiScale();
  UiRect r = map.uiToDrawable(panel.panel->rect);
  std::string text = madeItText(st.counted, st.needed);
  float size = 50 * s, h = 84 * s;
  float w = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x + 64 * s;
  float x = r.x + (r.w - w) * 0.5f, y = r.y - h - 16 * s;
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(10, 14, 24, 200), h * 0.5f);
  centredText(dl, font, size, {x, y + (h - size) * 0.5f, w, size}, text,
              IM_COL32(255, 255, 255, 255), true);
}

// The box is measured from the text, so extra lines make it grow. It hangs from the corner of the
// view rather than of the drawable, and the text never gets smaller than 12 pixels.
void drawFigures(ImDrawList* dl, ImFont* font, const PointerMap& map, const std::string& text) {
  float s = map.uiScale(), size = std::max(12.0f, 34 * s), pad = 14 * s;
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str(), text.c_str() + text.size());
  ImVec2 at(float(map.view.x) + pad, float(map.view.y) + pad);
  dl->AddRectFilled(at, ImVec2(at.x + ts.x + 2 * pad, at.y + ts.y + 2 * pad),
                    IM_COL32(0, 0, 0, 170), 10 * s);
  dl->AddText(font, size, ImVec2(at.x + pad, at.y + pad), IM_COL32(140, 255, 140, 255),
              text.c_str(), text.c_str() + text.size());
}

const std::string& shownText(const SceneTexts* texts, const Object& o, const std::string& now) {
  if (texts)
    if (auto it = texts->find(&o); it != texts->end() && it->second.given == now)
      return it->second.shown;
  return now;
}

}  // namespace

// Needs the GL context still current; Session declares its window before its Ui, so the Ui is
// destroyed first. The backends' shutdown works on the current ImGui context, which therefore goes
// last.
Ui::~Ui() {
  if (!ready_) return;
  if (fontTexture_) glDeleteTextures(1, &fontTexture_);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

bool Ui::init(SDL_Window* window, void* glContext, std::string& error) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the layout comes from the scene, nothing to remember
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  ImGuiStyle& st = ImGui::GetStyle();
  st.WindowPadding = ImVec2(0, 0);
  st.WindowBorderSize = 0;
  if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) ||
      !ImGui_ImplOpenGL3_Init(gl::kUiShaderVersion)) {
    error = "the user interface cannot start on this GL context";
    ImGui::DestroyContext();
    return false;
  }
  // The backend's shader now; its own RGBA font texture goes, since the atlas is ours to upload.
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ready_ = true;
  fontFile_ = findUiFont();
  return true;
}

void Ui::bakeFont(float pixels) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  // No mouse cursors (the desktop draws the pointer) and no rounding of the height up to a power
  // of two: neither is drawn.
  io.Fonts->Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoPowerOfTwoHeight;
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  cfg.PixelSnapH = false;
  ImFont* font = nullptr;
  if (!fontFile_.empty())
    font = io.Fonts->AddFontFromFileTTF(fontFile_.c_str(), pixels, &cfg, uiGlyphRanges());
  if (!font) {
    ImFontConfig def;
    def.SizePixels = std::max(13.0f, std::round(pixels / 13.0f) * 13.0f);
    io.Fonts->AddFontDefault(&def);
  }
  // One byte a texel, read as white with that coverage; the atlas's own copy is freed once the
  // texture has it.
  unsigned char* pixelsA8 = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixelsA8, &w, &h);
  if (!fontTexture_) glGenTextures(1, &fontTexture_);
  GLint last = 0, align = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if constexpr (gl::kTextureSwizzle) {
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixelsA8);
  } else {
    // No swizzle: the same white with that coverage, spelt out in four bytes a texel.
    std::vector<unsigned char> rgba(std::size_t(w) * h * 4, 255);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) rgba[i * 4 + 3] = pixelsA8[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, align);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(fontTexture_)));
  io.Fonts->ClearTexData();
  io.Fonts->ClearInputData();  // the font file's bytes: baked again from the file on a resize
  atlasWidth_ = w;
  atlasHeight_ = h;
  fontPixels_ = pixels;
}

void Ui::processEvent(const SDL_Event& e) {
  if (!ready_) return;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      return;  // the pointer reaches the interface through the router only
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.keysym.scancode == SDL_SCANCODE_TAB) {
        SDL_Event nav = e;
        // Tab acts as Down and Shift+Tab as Up, the keys ImGui's navigation moves the focus with.
        bool up = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        nav.key.keysym.scancode = up ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN;
        nav.key.keysym.sym = up ? SDLK_UP : SDLK_DOWN;
        nav.key.keysym.mod = KMOD_NONE;
        // Both arrows are let go with the Tab key, whichever one it pressed.
        if (e.type == SDL_KEYUP) {
          // Shift may be let go before Tab: the press then went in as Up but the release would go
          // out as Down, leaving Up held. Up is released here and Down by the call below.
          nav.key.keysym.scancode = SDL_SCANCODE_UP;
          ImGui_ImplSDL2_ProcessEvent(&nav);
          nav.key.keysym.scancode = SDL_SCANCODE_DOWN;
        }
        ImGui_ImplSDL2_ProcessEvent(&nav);
        return;
      }
      ImGui_ImplSDL2_ProcessEvent(&e);
      return;
    default:
      ImGui_ImplSDL2_ProcessEvent(&e);
  }
}

// A button that is not interactable is still returned, so the session counts a press on it as the
// interface's and does not pass it to the game.
const Object* Ui::buttonAt(const Scene& scene, const PointerMap& map, float x, float y) {
  const Object* hit = nullptr;
  for (auto& o : scene.objects())
    if (o->button && o->activeInHierarchy() && contains(map.uiToDrawable(o->button->rect), x, y))
      hit = o.get();  // later objects are drawn on top
  return hit;
}

int Ui::frame(Game& game, const PointerMap& map, int drawableW, int drawableH,
              const PointerFrame& p, const HudExtras& extras) {
  int presses = build(game, map, drawableW, drawableH, p, extras);
  present();
  return presses;
}

std::uint64_t Ui::drawKey(std::uint64_t seed) const {
  return interfaceKey(ready_ ? ImGui::GetDrawData() : nullptr, seed);
}

void Ui::present(const PixelRect* clip, int drawableH) {
  if (!ready_) return;
  ImDrawData* d = ImGui::GetDrawData();
  if (clip) clipInterface(d, *clip, drawableH);
  ImGui_ImplOpenGL3_RenderDrawData(d);
}

int Ui::build(Game& game, const PointerMap& map, int drawableW, int drawableH,
              const PointerFrame& p, const HudExtras& extras) {
  if (!ready_) return 0;
  float s = map.uiScale();
  // The font is baked for the view's scale; a resize by more than a step bakes it again.
  float want = std::clamp(std::round(128.0f * s / 8.0f) * 8.0f, 24.0f, 192.0f);
  if (want != fontPixels_) bakeFont(want);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // Work in drawable pixels: what is drawn is what is hit, on HiDPI too.
  io.DisplaySize = ImVec2(static_cast<float>(drawableW), static_cast<float>(drawableH));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.MousePos = p.hovering ? ImVec2(p.x, p.y) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (bool& d : io.MouseDown) d = false;
  io.MouseDown[0] = p.uiHeld;
  io.MouseWheel = 0;
  io.MouseDrawCursor = false;
  ImGui::NewFrame();

  int presses = 0;
  Scene* scene = game.scene();
  bool covered = overlay_ && overlay_->up();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##hud", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const Viewport& v = map.view;
  dl->PushClipRect(ImVec2(float(v.x), float(v.y)), ImVec2(float(v.x + v.w), float(v.y + v.h)),
                   false);
  // The pictures' shadows, then the pictures (one texture, one draw), then all else over them.
  bool split = extras.pictures && !extras.pictures->empty();
  if (split) {
    dl->ChannelsSplit(3);
    dl->ChannelsSetCurrent(2);
  }
  if (scene) {
    for (auto& up : scene->objects()) {
      Object& o = *up;
      if (!(o.panel || o.label || o.button) || !o.activeInHierarchy()) continue;
      // A won level shows its banner alone, never a play-again panel under it.
      bool inPanel = extras.level && extras.level->panelObjects.count(&o);
      if (inPanel && extras.level->won) continue;
      int firstVertex = dl->VtxBuffer.Size;
      if (o.panel) {
        UiRect r = map.uiToDrawable(o.panel->rect);
        dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), toU32(o.panel->color),
                          28.0f * s);
        if (inPanel && extras.level->needed > 0) drawMadeIt(dl, font, map, o, *extras.level);
      }
      if (o.button) {
        const Button& b = *o.button;
        UiRect r = map.uiToDrawable(b.rect);
        if (r.w < 1 || r.h < 1) continue;
        ImGui::PushID(static_cast<int>(o.id()));
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
        bool interactable = b.interactable && !(extras.locked && extras.locked->count(&o));
        ImGui::BeginDisabled(!interactable);
        bool pressed = ImGui::InvisibleButton("##button", ImVec2(r.w, r.h));
        bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
        ImGui::EndDisabled();
        ImGui::PopID();
        ButtonLook look;
        look.interactable = interactable;
        look.focused = &o == extras.focused;
        look.hovered = hovered;
        look.held = held;
        look.done = extras.completed && extras.completed->count(&o);
        const LevelPictures::Picture* picture = nullptr;
        if (split)
          if (auto it = extras.pictures->find(&o); it != extras.pictures->end())
            picture = &it->second;
        if (picture)
          drawPictureButton(dl, font, r, shownText(extras.buttonTexts, o, b.text),
                            {picture->texture, picture->u0, picture->v0, picture->u1, picture->v1,
                             picture->lu0, picture->lv0, picture->lu1, picture->lv1},
                            look, s);
        else
          drawButton(dl, font, r, shownText(extras.buttonTexts, o, b.text), b.color, look, s);
        if (extras.bestBalls)
          if (auto it = extras.bestBalls->find(&o); it != extras.bestBalls->end()) {
            // Along the bottom edge, under the button's own text, shrunk to its width; on a
            // picture, whose number sits on a tab along the bottom, just above the tab and
            // outlined to stand out from the picture.
            std::string best = trn("%d ball", "%d balls", static_cast<unsigned long>(it->second));
            float size = std::min(r.h * 0.22f, 40.0f * s);
            float w = font->CalcTextSizeA(size, FLT_MAX, 0, best.c_str()).x;
            if (w > r.w * 0.86f) size *= r.w * 0.86f / w;
            if (picture) {
              outlinedText(dl, font, size, {r.x, r.y + r.h * 0.40f, r.w, r.h * 0.24f}, best,
                           IM_COL32(255, 255, 255, 240));
            } else {
              UiRect line{r.x, r.y + r.h * 0.72f, r.w, r.h * 0.26f};
              centredText(dl, font, size, line, best, IM_COL32(255, 255, 255, 230), false);
            }
          }
        if (pressed && interactable && extras.live && !covered) {
          game.click(o);
          ++presses;
        }
      }
      if (o.label) {
        const Label& l = *o.label;
        float size = std::max(1.0f, l.size * s);
        const std::string& text = shownText(extras.labelTexts, o, l.text);
        // A level's title stands over the open sky, where clouds drift behind it.
        if (extras.titleScreen && o.name() == "title")
          drawLogo(dl, font, size * 1.2f, map.uiToDrawable(l.rect), text, s);
        else if (extras.level && o.name() == "title")
          outlinedText(dl, font, size, map.uiToDrawable(l.rect), text, toU32(l.color));
        else
          centredText(dl, font, size, map.uiToDrawable(l.rect), text, toU32(l.color), true);
      }
      // The play-again panel rises a little as it fades in.
      if (inPanel) fadeSince(dl, firstVertex, extras.panelIn, (1 - extras.panelIn) * 60 * s);
    }
  }
  if (split) dl->ChannelsMerge();
  if (extras.level)
    drawLevelStatus(dl, font, map, *extras.level, extras.shotsTaken, extras.bannerIn);
  if (extras.effects) extras.effects(dl);
  dl->PopClipRect();
  ImGui::End();
  if (extras.tools) extras.tools(font);
  if (extras.panels) extras.panels(font);
  if (extras.veil > 0) {
    auto a = static_cast<int>(std::clamp(extras.veil, 0.0f, 1.0f) * 255);
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(float(v.x), float(v.y)),
                                                  ImVec2(float(v.x + v.w), float(v.y + v.h)),
                                                  IM_COL32(6, 8, 14, a));
  }
  if (overlay_ && overlay_->draw(map, drawableW, drawableH)) ++presses;
  if (extras.stats) drawFigures(ImGui::GetForegroundDrawList(), font, map, *extras.stats);
  ImGui::Render();
  return presses;
}

}  // namespace bc::frontend
