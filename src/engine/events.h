// SPDX-License-Identifier: GPL-3.0-or-later
// Game events as values: what the game records while it runs, in order. The headless runner
// writes them as the trace's JSON lines (traceLine, the only place that does); the solver and the
// tests read the values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/object.h"

namespace bc {

namespace event {
// An object is named by its scene name, by its path where the name is not unique.
struct ObjectRef {
  ObjectId id = 0;
  std::string label;
};

struct Log {
  std::string text;
};
struct Active {
  ObjectRef object;
  bool value;
};
struct SceneLoaded {
  int index;
};
struct Store {
  std::string key;
  int value;
};
struct Sound {
  ObjectRef object;
};
struct TimeScale {
  float value;
};
struct Interactable {
  ObjectRef object;
  bool value;
};
struct Shot {
  ObjectRef object;
};
struct Ad {
  std::string kind, what;
};
struct Quit {
  int code;
};
// Any other event, with its keys already encoded as JSON (from Game::trace).
struct Other {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;
};
}  // namespace event

using EventBody = std::variant<event::Log, event::Active, event::SceneLoaded, event::Store,
                               event::Sound, event::TimeScale, event::Interactable, event::Shot,
                               event::Ad, event::Quit, event::Other>;

struct GameEvent {
  std::uint64_t frame = 0;
  double time = 0;  // game clock, seconds, rounded to 0.1 ms
  int scene = -1;   // build index
  EventBody body;

  template <class E>
  const E* as() const {
    return std::get_if<E>(&body);
  }
};

// The event's name in the trace ("log", "active", "scene", ...).
const char* eventName(const GameEvent& e);
// One JSON line without the newline: frame, time, scene and event first, then the event's keys.
std::string traceLine(const GameEvent& e);

}  // namespace bc
