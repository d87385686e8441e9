// SPDX-License-Identifier: GPL-3.0-or-later
// The out-of-field detectors and their removers. A detector sits on an object that balls touch;
// every contact of a ball (tag "toplar") looks at each ball the detector lists, ball 1 first, and
// switches on `Play_again` for every one whose world Z lies strictly beyond the depth limit. A
// remover takes its detector class off `yer` in any frame in which the pointer was released.
// One class serves each family; a row of its table (out_of_field.cpp) sets the balls, the limit
// and the odd field names, or the detector class to remove.
//
// Contract: the detector keeps no state and acts on contact (or through its method "action");
// the remover acts every frame. Unset ball references are skipped with one log line per field,
// so the remaining balls are still examined. Removal takes effect after the remover's frame hook,
// so contacts of that frame's physics steps were still checked.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/roster.h"
#include "engine/behaviour.h"

namespace bc {
class Registry;
}

namespace bc::play {

// A ball whose field breaks the rule that a field is named after its ball.
struct RenamedBall {
  int ball = 0;  // 0: none
  std::string_view field;
};

struct DetectorSpec {
  std::string_view name;
  int balls;    // examines balls 1..balls
  float limit;  // world Z; only depths strictly greater count
  RenamedBall renamed{};
  bool renamedAfterPlayAgain = false;  // the renamed ball's field is declared last
};

struct RemoverSpec {
  std::string_view name;
  std::string_view detector;  // class taken off `yer`
};

// The tables, in registration order.
std::span<const DetectorSpec> detectorSpecs();
std::span<const RemoverSpec> removerSpecs();

class OutOfFieldDetector : public Behaviour {
 public:
  explicit OutOfFieldDetector(const DetectorSpec& row) : spec_(&row) {}

  void onContact(Object& other) override;
  // The depth check over every listed ball.
  void action();

  Object* Play_again = nullptr;

  const DetectorSpec& row() const { return *spec_; }
  // Level-data name of the field of ball k.
  static std::string_view ballField(const DetectorSpec& row, int k);

  static void registerMembers(Registry& registry);

 private:
  const DetectorSpec* spec_;
  std::optional<core::RosterSymbols> roster_;
  Object* ball_[core::kMaxBalls + 1]{};  // ball_[k] for ball k
};

class DetectorRemover : public Behaviour {
 public:
  explicit DetectorRemover(const RemoverSpec& row) : spec_(&row) {}

  void update() override;

  Object* yer = nullptr;

  const RemoverSpec& row() const { return *spec_; }

  static void registerMembers(Registry& registry);

 private:
  const RemoverSpec* spec_;
};

void registerOutOfField(Registry& registry);

}  // namespace bc::play
