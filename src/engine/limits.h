// SPDX-License-Identifier: GPL-3.0-or-later
// Limits that no real level, script or store comes near. They turn hostile or broken input into a
// clear error before it can exhaust memory or time; the README's scene-file section lists them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bc {

// Bytes of a scene, prefab or scene-table file; checked before the file is read.
constexpr std::size_t kMaxSceneBytes = 16u << 20;
// Bracket nesting in a JSON file, checked before it is parsed.
constexpr int kMaxJsonDepth = 100;
// Depth of the object tree: nested children and "parent" links together.
constexpr int kMaxObjectDepth = 32;
// Objects in one scene once prefabs are expanded; a prefab used ten times by one used ten times
// grows a hundredfold, so the count is checked as it grows.
constexpr std::size_t kMaxSceneObjects = 10000;
// Behaviours in one scene once prefabs are expanded; the busiest shipped scene has under a hundred.
constexpr std::size_t kMaxSceneBehaviours = 50000;
// Bytes of a pointer script; checked before the file is read.
constexpr std::size_t kMaxScriptBytes = 16u << 20;

// Integer fields of behaviours (a goal floor's count `die`, a mover's counters): the game counts on
// from what the level gives, so a value must stay far enough from the end of an int that counting
// can never overflow. Level data beyond it is clamped, with a warning from `check` and a log line
// in play.
constexpr int kMaxFieldInt = 1000000000;

// Uncompressed bytes an asset bundle may declare in all, checked before anything is inflated; the
// game's sounds take under 200 KB.
constexpr std::uint64_t kMaxBundleBytes = 64ull << 20;

// Positions and speeds (units, units per second) beyond which a body counts as blown up: Bullet
// squares them, and past about 1e19 a float square overflows.
constexpr float kMaxPhysicsMagnitude = 1e18f;

}  // namespace bc
