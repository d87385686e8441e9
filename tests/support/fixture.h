// SPDX-License-Identifier: GPL-3.0-or-later
// A small world for tests: one game with every class of the game (plus any the test adds), an
// in-memory store, and a recording of the trace and the log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game.h"
#include "engine/registry.h"
#include "engine/runner.h"
#include "engine/store.h"

namespace bc::test {

class World {
 public:
  explicit World(std::function<void(Registry&)> extra = {}, GameOptions options = defaults());
  static GameOptions defaults();

  // Loads scene JSON (or a file of tests/scenes); fails the test on error.
  bool load(std::string_view json, int buildIndex = 1);
  bool loadFile(const std::string& name, int buildIndex = 1);
  void frames(int n, double fps = 60);
  // Runs frames until `done` or `limit` frames; true if done.
  bool until(const std::function<bool()>& done, int limit, double fps = 60);

  Object& obj(std::string_view path);
  template <class T>
  T& behaviour(std::string_view path) {
    T* b = obj(path).find<T>();
    if (!b) ADD_FAILURE() << "no such behaviour on " << path;
    return *b;
  }
  int logCount(std::string_view text) const;
  // Trace lines with this event name.
  std::vector<std::string> events(std::string_view event) const;

  Registry registry;
  MemoryStore store;
  std::unique_ptr<Game> game;
  std::vector<GameEvent> recorded;  // every event, as values
  std::vector<std::string> trace;   // the same, as trace lines
  std::vector<std::string> logs;
};

std::string testScenePath(const std::string& name);
std::string assetsPath();
// Build indices 1-63 whose shipped scene has a goal floor (a behaviour with the win field of one
// of the floor families); the placeholders have none.
std::vector<int> realLevels();

}  // namespace bc::test
