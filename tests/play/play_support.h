// SPDX-License-Identifier: GPL-3.0-or-later
// Shared helpers for the play tests: scene builders for boards and floors that real balls fall
// onto, a contact probe, and readers of the recorded trace.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/registry.h"
#include "support/fixture.h"

namespace bc::test {

// Sits on a board or floor after the behaviour under test. For every contact it records the other
// object and how far its own object moved since its last look (so a dip made by the hook before it
// shows as that contact's move), and writes a "contact" trace line to order against other events.
class ContactProbe : public Behaviour {
 public:
  struct Touch {
    std::string other;
    double time = 0;
    std::uint64_t frame = 0;
    Vec3 moved;
  };

  void fixedUpdate() override { last_ = object().position(); }
  void update() override { last_ = object().position(); }
  void onContact(Object& other) override;

  std::vector<Touch> touches;
  std::vector<Touch> of(std::string_view name) const;

 private:
  Vec3 last_;
};

// Registers the probe and, unless the game already has one, a stand-in launcher "topkodu".
void registerTestClasses(Registry& r);

// --- Scene pieces (JSON objects) ---------------------------------------------------------------

constexpr float kBallRadius = 0.4f;

// A dynamic ball whose lowest point is `drop` above `surfaceTop` at (x, z).
nlohmann::json ball(std::string_view name, float x, float z, float surfaceTop, float drop,
                    bool active = true, float bounce = 0, std::string_view tag = "toplar");
nlohmann::json staticBox(std::string_view name, Vec3 pos, Vec3 scale, Vec3 rotation = {},
                         float bounce = 0);
nlohmann::json marker(std::string_view name, bool active);
nlohmann::json soundObject(std::string_view name, bool active, bool playOnEnable);

// --- Registration ---------------------------------------------------------------------------

struct ExpectedField {
  const char* name;
  FieldKind kind;
  Needs needs = Needs::Object;
};
// The class declares exactly these fields, in this order.
void expectFields(const ClassInfo& c, std::initializer_list<ExpectedField> fields);

// --- Trace ----------------------------------------------------------------------------------

struct Event {
  std::size_t index = 0;  // position in the trace
  std::uint64_t frame = 0;
  double time = 0;
  nlohmann::json line;
};

std::vector<Event> events(const World& w, std::string_view event);
// "active" events of one object, optionally only those switching it to `value`.
std::vector<Event> activeEvents(const World& w, std::string_view object,
                                std::optional<bool> value = std::nullopt);
// The probe's trace line for the n-th contact (0-based) with `other`.
std::optional<Event> contactEvent(const World& w, std::string_view other, int n = 0);
int soundCount(const World& w, std::string_view object);
// Log lines with exactly this text, counted per frame.
std::map<std::uint64_t, int> logsPerFrame(const World& w, std::string_view text);

// Frames until `done` or `limit`; fails the test if the limit is reached.
void runUntil(World& w, const std::function<bool()>& done, int limit, double fps = 60);
// Frames until the game clock has advanced by `seconds`.
void runFor(World& w, double seconds, double fps = 60);
// Frames until `ball` first touches the probe on `probeOn`, then `after` game-clock seconds more;
// the probe's trace line of that first contact.
std::optional<Event> landAndRun(World& w, std::string_view ball, double after,
                                std::string_view probeOn = "floor");

}  // namespace bc::test
