// SPDX-License-Identifier: GPL-3.0-or-later
// Moving scenery: oscillating movers and spinner, steady spinners, the drifting cloud and the
// pointer followers. Each only moves or turns its own object; none reacts to contacts or talks
// to other behaviours.
//
// Oscillation is frame-counted, not timed: every call advances an integer counter C, takes the
// first-leg step while C < T and the second-leg step from C >= T, and after the step sets C to R
// once C > M. So the first leg lasts T - 1 calls from the scene start, T - 1 - R calls later, and
// every second leg M + 2 - T calls. Step lengths are scaled by the frame time, the physics step
// length, the smoothed frame time, or nothing, per member.
//
// Values assigned at start overwrite the level data for the same field. Translations are along
// world axes (only Xekseni moves along its own X); turns are about the object's own axes.
// A switched-off object's mover is not called, so its counters stand still until it is back.
// Moving an object with a kinematic or static collider moves the collider at the next physics
// step. All calls come from the game thread.
#pragma once

namespace bc {
class Registry;
}  // namespace bc

namespace bc::scenery {

// Registers the oscillators, spinners, the cloud and the two pointer followers.
void registerMovers(Registry& registry);

}  // namespace bc::scenery
