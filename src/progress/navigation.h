// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons that move between scenes: the loaders of build indices 1..63, the ways back to the menu,
// quitting, and the one button that only fires an animation trigger. None keeps state.
#pragma once

#include <string_view>

#include "engine/behaviour.h"

namespace bc {
class Object;
class Registry;
}  // namespace bc

namespace bc::progress {

constexpr int kMenuIndex = 0;

struct LoaderSpec {
  std::string_view name;    // the class
  std::string_view method;  // what buttons bind to; several classes share one name
  int buildIndex;
};

// Loads a fixed build index at the end of the frame. The index comes from the class, never from
// the method name (loadscene30 and loadscene29 share theirs).
class SceneLoader : public Behaviour {
 public:
  explicit SceneLoader(int buildIndex) : buildIndex_(buildIndex) {}
  void load();
  int buildIndex() const { return buildIndex_; }

 private:
  int buildIndex_;
};

// quit.kapat: ends the game with exit code 0.
class Quit : public Behaviour {
 public:
  void kapat();
};

// kirkyukle.loadscenekırksekiz: fires "end" on the animator of `anim`; loads nothing although
// loadscene48 has a method of the same name.
class Kirkyukle : public Behaviour {
 public:
  void loadscenekırksekiz();
  Object* anim = nullptr;
};

void registerNavigation(Registry& registry);

}  // namespace bc::progress
