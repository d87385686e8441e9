// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/intro.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bc::frontend {
namespace {

constexpr float kOverviewPitch = 38;  // degrees below the horizon the overview looks
constexpr float kOverviewTurn = 14;   // degrees it turns about the level while it holds
constexpr float kMargin = 1.15f;      // room round the points, as a share of the view
constexpr float kRaise = 0.3f;        // of the view's half height, the points stand above middle
constexpr double kCardFadeSeconds = 0.25;

float smooth(float s) {
  s = std::clamp(s, 0.0f, 1.0f);
  return s * s * (3 - 2 * s);
}

Vec3 lerp(Vec3 a, Vec3 b, float s) {
  return a + (b - a) * s;
}

// The shorter way between two rotations, normalised: close enough to a slerp over one flight.
Quat nlerp(Quat a, Quat b, float s) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return normalized(Quat{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s,
                         a.w + (b.w - a.w) * s});
}

}  // namespace

FlyOver::FlyOver(const CameraPose& level, float fovY, float aspect, const std::vector<Vec3>& points)
    : level_(level) {
  Vec3 lo = points.empty() ? level.eye : points.front(), hi = lo;
  for (Vec3 p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  centre_ = (lo + hi) * 0.5f;
  float radius = 1.5f;
  for (Vec3 p : points) radius = std::max(radius, (p - centre_).length() + 1.5f);
  // Looking down at the centre from behind it, the way the level's camera faces; far enough
  // that a sphere round every point fits the narrower of the two fields of view.
  Vec3 fwd = level.rotation.rotate({0, 0, 1});
  Vec3 flat = normalized(Vec3{fwd.x, 0, fwd.z});
  if (flat.length() == 0) flat = {0, 0, 1};
  float pitch = kOverviewPitch * kDegToRad;
  Vec3 look = normalized(flat * std::cos(pitch) + Vec3{0, -std::sin(pitch), 0});
  float halfY = 0.5f * fovY * kDegToRad;
  float half = std::min(halfY, std::atan(std::tan(halfY) * std::max(0.1f, aspect)));
  float distance = kMargin * radius / std::sin(std::max(0.05f, half));
  overview_.rotation = Quat::lookRotation(look);
  // Lowered along its own up axis, so the level stands in the upper part of the view, over the
  // card.
  Vec3 up = overview_.rotation.rotate({0, 1, 0});
  overview_.eye = centre_ - look * distance - up * (kRaise * distance * std::tan(halfY));
}

CameraPose FlyOver::at(double t) const {
  if (t >= seconds()) return level_;
  if (t < kHoldSeconds) {
    // Turning about the level's centre, coming round to face the way the level is played.
    float turn = kOverviewTurn * (1 - smooth(static_cast<float>(t / kHoldSeconds)));
    Quat q = Quat::axisAngle({0, 1, 0}, turn);
    return {centre_ + q.rotate(overview_.eye - centre_), q * overview_.rotation};
  }
  float s = smooth(static_cast<float>((t - kHoldSeconds) / kTravelSeconds));
  return {lerp(overview_.eye, level_.eye, s), nlerp(overview_.rotation, level_.rotation, s)};
}

void Intro::start(std::string title, std::string task, const FlyOver* flyOver) {
  title_ = std::move(title);
  task_ = std::move(task);
  card_ = true;
  flying_ = flyOver != nullptr;
  if (flyOver) fly_ = *flyOver;
  elapsed_ = 0;
}

void Intro::dismiss() {
  card_ = false;
  flying_ = false;
}

void Intro::advance(double seconds) {
  if (card_ || flying_) elapsed_ += std::max(0.0, seconds);
}

float Intro::shown() const {
  return static_cast<float>(std::clamp(elapsed_ / kCardFadeSeconds, 0.0, 1.0));
}

}  // namespace bc::frontend
