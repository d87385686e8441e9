// SPDX-License-Identifier: GPL-3.0-or-later
// Where candidates are played: worker processes forked for a round of branches (see
// simulateBranches below), or threads of this process for independent plays. A pool is
// one search's or one command's, and what it learns of this machine (what a fork costs) lives in
// it, never in the process.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "app/candidate.h"

namespace bc {

class Registry;
struct SceneDesc;

// Plays every candidate and gives what simulate() would, byte for byte, at a cost that does not
// grow with the shots before the last: candidates that share all but their last shot share one
// play of them (see solver.h). options.threads worker processes share the work.
// With a `stop` it ends at the candidate where the stop is met, in the order of their shared shots'
// first appearance and then of the wait before their last shot; the candidates after it come back
// not simulated. Which ones those are depends on the candidates alone, never on timing.
// Forks: call it from a single-threaded process. Throws std::runtime_error if a process fails.
std::vector<Simulation> simulateBranches(const Registry& registry, const SceneDesc& scene,
                                         const std::vector<std::vector<Shot>>& candidates,
                                         const SolveOptions& options, const RoundStop& stop = {});

// Not won, a next ball waiting, and enough balls on the goal.
bool countsTowards(const RoundStop& stop, const Simulation& s);

// The cores this process may run on (its affinity mask, as `taskset` sets it), at least 1: the
// worker count of `threads` 0.
int usableCores();

class WorkerPool {
 public:
  // `threads` plays at once; 0: one for every core this process may run on.
  explicit WorkerPool(int threads);
  int size() const { return workers_; }

  // job(i) for i in [0, n), on threads of this process.
  void forEach(std::size_t n, const std::function<void(std::size_t)>& job) const;

  // What simulateBranches() gives, on forked worker processes; each round teaches the pool what
  // a fork costs, for the next. Forks: call it from a single-threaded process.
  std::vector<Simulation> playBranches(const Registry& registry, const SceneDesc& scene,
                                       const std::vector<std::vector<Shot>>& candidates,
                                       const SolveOptions& options, const RoundStop& stop = {});

  // What a fork added to a candidate, as the last round saw it (negative: not yet measured).
  double forkCost() const { return forkCost_; }

 private:
  int workers_;
  double forkCost_ = -1;
};

}  // namespace bc
