// SPDX-License-Identifier: GPL-3.0-or-later
// Scene pieces for the landed-ball handler tests: ledges that balls really fall onto, holders,
// and balls carrying a handler.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/math.h"
#include "play/play_support.h"

namespace bc::test {

// A static resting surface (tag "ssss") whose top face is at `top`, centred at (x, z).
inline nlohmann::json ledge(std::string_view name, float x, float top, float z,
                            Vec3 size = {3, 0.5f, 3}, float tiltDegrees = 0) {
  nlohmann::json l = staticBox(name, {x, top - size.y / 2, z}, size, {0, 0, tiltDegrees});
  l["tag"] = "ssss";
  return l;
}

// A ball with a trail and a render, as `top` needs.
inline nlohmann::json trailBall(std::string_view name, float x, float z, float surfaceTop,
                                float drop, bool active = true, std::string_view tag = "toplar") {
  nlohmann::json b = ball(name, x, z, surfaceTop, drop, active, 0, tag);
  b["trail"] = nlohmann::json::object();
  b["render"] = {{"color", "#e8453c"}};
  return b;
}

// The same ball carrying handler `member` with top = itself and the two holders.
inline nlohmann::json handlerBall(std::string_view name, std::string_view member, float x, float z,
                                  float surfaceTop, float drop,
                                  nlohmann::json fields = nlohmann::json::object()) {
  nlohmann::json b = trailBall(name, x, z, surfaceTop, drop);
  nlohmann::json f = {{"top", "."}, {"toppp", "toppp"}, {"deneme", "deneme"}};
  f.update(fields);
  b["behaviours"] = {{{"class", member}, {"fields", f}}, {{"class", "contactprobe"}}};
  return b;
}

inline nlohmann::json holders() {
  return {marker("toppp", true), marker("deneme", true)};
}

}  // namespace bc::test
