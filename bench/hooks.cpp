// SPDX-License-Identifier: GPL-3.0-or-later
// Dispatching frame and physics-step hooks to 1000 behaviours of which 10% override them, against
// a scene holding only the 100 that do: hooks a class does not override must cost nothing.
#include <memory>
#include <string>

#include "bench_main.h"
#include "engine/game.h"
#include "engine/scene_file.h"

namespace {

class Busy : public bc::Behaviour {
 public:
  void update() override { ++n; }
  void fixedUpdate() override { ++n; }
  int n = 0;
};
class Quiet : public bc::Behaviour {
 public:
  int n = 0;
};

std::string scene(int busy, int quiet) {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < busy + quiet; ++i) {
    s += R"({"name": "o)" + std::to_string(i) + R"(", "behaviours": [{"class": ")" +
         ((i % 10 == 0 && busy) || !quiet ? "Busy" : "Quiet") + "\"}]}";
    s += i + 1 < busy + quiet ? "," : "";
  }
  return s + "]}";
}

void run(benchmark::State& state, int busy, int quiet) {
  bc::Registry r;
  r.add<Busy>("Busy");
  r.add<Quiet>("Quiet");
  auto load = bc::parseScene(r, scene(busy, quiet), "bench", "");
  bc::Game game(r);
  game.loadSceneDesc(*load.scene, 1);
  game.frame(0);
  for (auto _ : state) game.frame(0.02);  // one frame with one physics step
}

void Hooks1000With10PercentOverriding(benchmark::State& s) {
  run(s, 100, 900);
}
void Hooks100AllOverriding(benchmark::State& s) {
  run(s, 100, 0);
}

}  // namespace

BENCHMARK(Hooks1000With10PercentOverriding);
BENCHMARK(Hooks100AllOverriding);

BALLCHAIN_BENCHMARK_MAIN()
