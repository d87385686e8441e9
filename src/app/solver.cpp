// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/solver.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/registry.h"
#include "engine/runner.h"
#include "engine/scene_file.h"
#include "play/safety_net.h"

namespace bc {

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Runs job(i) for i in [0, n) on `threads` workers.
void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < n;) job(i);
    });
  for (auto& t : pool) t.join();
}

int threadCount(const SolveOptions& opt) {
  return opt.threads > 0 ? opt.threads : usableCores();
}

GameOptions gameOptions(const SolveOptions& opt) {
  GameOptions go;
  go.screenWidth = opt.screenWidth;
  go.screenHeight = opt.screenHeight;
  return go;
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// One play of a level, stopped between its steps so that a forked copy can go on from any of
// them: the prefix of shots is played once and every candidate that shares it finishes in a
// child. Built in place and never moved (the event sink points at it).
constexpr std::string_view kInterstitialSchedule = "admobGecis";

class Playthrough {
 public:
  Playthrough(const Registry& registry, const SceneDesc& scene, const SolveOptions& opt)
      : opt_(opt), game_(registry, gameOptions(opt)) {
    game_.setStore(&store_);
    if (!game_.loadSceneDesc(scene, opt.buildIndex)) {
      sim_.stuck = true;
      return;
    }
    // The interstitial schedule can change nothing in one level's play (no button is pressed
    // here), and the advertising thread it would start does not survive the forks.
    for (auto& o : game_.scene()->objects())
      for (auto& b : o->behaviours())
        if (b->className() == kInterstitialSchedule) b->setEnabled(false);
    level_.emplace(game_);
    game_.setEventSink([this](const GameEvent& e) {
      if (auto* shot = e.as<event::Shot>())
        shotBalls_.push_back(game_.scene()->objects()[shot->object.id].get());
    });
  }
  Playthrough(const Playthrough&) = delete;
  Playthrough& operator=(const Playthrough&) = delete;

  // Plays the shots; true when every one was taken and a further shot would be tried.
  bool play(const std::vector<Shot>& shots) {
    if (!level_) return false;
    for (const Shot& s : shots) {
      if (level_->won() || !ready()) return false;
      waitTo(s.wait);
      fire(s);
    }
    return !level_->won();
  }

  // Waits for the next ball, then one frame more so a freshly switched-on ball has started.
  // False when no shot can follow: the level is won or no ball came.
  bool ready() {
    int waited = 0;
    while (!level_->launcherReady() && waited < opt_.readyFrames && !level_->won()) {
      step();
      ++waited;
    }
    if (level_->won()) return false;
    if (!level_->launcherReady()) {
      sim_.stuck = true;
      return false;
    }
    step();
    waited_ = 0;
    return true;
  }

  // Waits until `frames` frames have passed since the ball was ready, or the level is won.
  void waitTo(int frames) {
    for (; waited_ < frames && !level_->won(); ++waited_) step();
  }

  void fire(const Shot& shot) {
    std::uint64_t f = game_.time().frameCount;
    // Scripts hold whole pixels, so the shot is played where its script will put it.
    const float x = std::round(shot.x), y = std::round(shot.y);
    sim_.script.push_back({f, ScriptCommand::Kind::Press, x, y, "", 0});
    game_.setPointerInput(true, x, y);
    for (int h = 0; h < opt_.holdFrames; ++h) step();
    sim_.script.push_back({game_.time().frameCount, ScriptCommand::Kind::Release, 0, 0, "", 0});
    game_.setPointerInput(false, x, y);
    step();
    ++sim_.shotsTaken;
  }

  // Lets the balls land and scores the play. With endWhenDecided it stops as soon as the rest of
  // the settling time could change nothing (see decided()); the score counts the frames a full
  // settling time would have played, so an early end is judged as the full run would be.
  Simulation finish(const std::vector<Shot>& shots) {
    Simulation sim = sim_;
    sim.simulated = true;
    sim.shots = shots;
    if (!level_) return sim;
    const std::uint64_t settled = frames_ + std::uint64_t(opt_.settleFrames);
    for (int s = 0; s < opt_.settleFrames && !level_->won(); ++s) {
      step();
      if (opt_.endWhenDecided && decided()) break;
    }
    // A few frames past the win so the replay sees the button switched on and the record stored.
    if (level_->won())
      for (int s = 0; s < 10; ++s) step();
    sim.frames = frames_;
    sim.won = level_->won();
    sim.retry = level_->playAgainShown();
    // Every ball shot and none waiting: no further shot can follow this one.
    if (!sim.won && !level_->launcherReady()) sim.stuck = true;
    sim.counted = level_->highestCount();
    double closeness = 0;
    for (float d : nearest_) closeness += 1.0 / (1.0 + d);
    // Among equals, fewer shots and a quicker game read better as a solution.
    sim.score = (sim.won ? 1000.0 : 0.0) + 100.0 * sim.counted + 10.0 * closeness -
                0.5 * sim.shotsTaken - 0.001 * double(sim.won ? sim.frames : settled);
    sim.gameSeconds = game_.time().time;
    if (opt_.fingerprint) sim.fingerprint = fnv1a(dumpGame(game_).dump());
    return sim;
  }

 private:
  // Nothing left to happen: the play-again panel is up, or every body is asleep but the shot
  // balls that fell off the course, and no call is on its way. From a resting state the rest of
  // the settling time changes no part of the score (balls on the goal, how near each came, the
  // next ball waiting or not); only the safety net would still bring up its panel. Not foreseen:
  // a mover that later reaches a resting ball, which would wake it.
  bool decided() {
    if (level_->playAgainShown()) return true;
    if (game_.pendingCalls() != 0) return false;
    int falling = 0;
    for (const Object* b : shotBalls_)
      falling += b->activeInHierarchy() && b->body && !b->body->isKinematic() &&
                 b->position().y < play::kLostDepth && !b->body->atRest();
    return game_.scene()->physics().awakeCount() == falling;
  }

  void step() {
    game_.frame(1.0 / opt_.fps);
    ++frames_;
    nearest_.resize(shotBalls_.size(), 1e9f);
    for (std::size_t i = 0; i < shotBalls_.size(); ++i)
      for (const LevelStatus::Goal& goal : level_->goals())
        nearest_[i] =
            std::min(nearest_[i], (shotBalls_[i]->position() - goal.object->position()).length());
  }

  const SolveOptions& opt_;
  Game game_;
  MemoryStore store_;
  std::optional<LevelStatus> level_;
  std::vector<Object*> shotBalls_;
  std::vector<float> nearest_;  // per shot ball: closest it came to a goal floor
  std::uint64_t frames_ = 0;
  int waited_ = 0;
  Simulation sim_;  // what the play so far has written: the script, shots taken, stuck
};

// Results come back through memory shared with the forked processes: one fixed-size slot per
// candidate (its script has at most two commands a shot), and the count of tasks handed out.
struct SlotHead {
  std::uint32_t done;
  std::uint8_t won, stuck, retry;
  std::int32_t counted, shotsTaken;
  double score, gameSeconds, playSeconds;
  std::uint64_t frames, fingerprint;
  std::uint32_t commands;
};
struct SlotCommand {
  std::uint64_t frame;
  std::int32_t kind;
  float x, y;
};

// The outcome fields a slot carries, copied either way between a slot and a simulation.
template <class To, class From>
void copyOutcome(To& to, const From& from) {
  to.won = from.won;
  to.stuck = from.stuck;
  to.retry = from.retry;
  to.counted = from.counted;
  to.shotsTaken = from.shotsTaken;
  to.score = from.score;
  to.gameSeconds = from.gameSeconds;
  to.playSeconds = from.playSeconds;
  to.frames = from.frames;
  to.fingerprint = from.fingerprint;
}

// After a head with the task counters and the fork cost, a flag per task (its candidate counts
// towards the round's stop, RoundStop::enough), then the slots.
class SharedResults {
  static constexpr std::size_t kHead = 64;
  using Counter = std::atomic<std::uint64_t>;
  using Seconds = std::atomic<double>;
  using Flag = std::atomic<std::uint8_t>;
  static_assert(2 * sizeof(Counter) + sizeof(Seconds) <= kHead && Counter::is_always_lock_free &&
                Seconds::is_always_lock_free && Flag::is_always_lock_free);

 public:
  SharedResults(std::size_t slots, std::size_t maxCommands)
      : slotBytes_((sizeof(SlotHead) + maxCommands * sizeof(SlotCommand) + 15) / 16 * 16),
        slots_(kHead + (slots * sizeof(Flag) + 15) / 16 * 16),
        bytes_(slots_ + slots * slotBytes_) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("solver: cannot map shared memory");
    base_ = static_cast<char*>(p);
    new (base_) Counter(0);
    new (base_ + sizeof(Counter)) Counter(UINT64_MAX);
    new (base_ + 2 * sizeof(Counter)) Seconds(-1);
    for (std::size_t i = 0; i < slots; ++i) new (flag(i)) Flag(0);
  }
  ~SharedResults() { munmap(base_, bytes_); }
  SharedResults(const SharedResults&) = delete;
  SharedResults& operator=(const SharedResults&) = delete;

  // The next task to take, across every process.
  std::uint64_t take() { return reinterpret_cast<Counter*>(base_)->fetch_add(1); }
  // The first task, in task order, whose candidate won (UINT64_MAX: none yet).
  std::uint64_t firstWin() const {
    return reinterpret_cast<const Counter*>(base_ + sizeof(Counter))->load();
  }
  void won(std::uint64_t task) {
    auto& first = *reinterpret_cast<Counter*>(base_ + sizeof(Counter));
    for (std::uint64_t seen = first.load();
         task < seen && !first.compare_exchange_weak(seen, task);) {
    }
  }
  // What a fork added to a candidate, as last seen by a worker (negative: not seen).
  Seconds& forkCost() { return *reinterpret_cast<Seconds*>(base_ + 2 * sizeof(Counter)); }

  // The candidate of task `task` counts towards the round's stop; how many tasks before `task`
  // are known to.
  void counts(std::uint64_t task) { reinterpret_cast<Flag*>(flag(task))->store(1); }
  std::size_t countingBefore(std::uint64_t task) const {
    std::size_t n = 0;
    for (std::uint64_t t = 0; t < task; ++t) n += reinterpret_cast<const Flag*>(flag(t))->load();
    return n;
  }

  void put(std::size_t i, const Simulation& s) {
    char* slot = base_ + slots_ + i * slotBytes_;
    SlotHead h{};
    copyOutcome(h, s);
    h.commands = std::uint32_t(s.script.size());
    if (sizeof(SlotHead) + h.commands * sizeof(SlotCommand) > slotBytes_) return;  // never done
    for (std::size_t k = 0; k < s.script.size(); ++k) {
      const ScriptCommand& c = s.script[k];
      SlotCommand sc{c.frame, std::int32_t(c.kind), c.x, c.y};
      std::memcpy(slot + sizeof(SlotHead) + k * sizeof(SlotCommand), &sc, sizeof sc);
    }
    h.done = 1;
    std::memcpy(slot, &h, sizeof h);
  }

  double playSeconds(std::size_t i) const {
    SlotHead h = head(i);
    return h.done ? h.playSeconds : 0;
  }

  bool wonAt(std::size_t i) const {
    SlotHead h = head(i);
    return h.done && h.won;
  }

  bool get(std::size_t i, Simulation& s) const {
    const char* slot = base_ + slots_ + i * slotBytes_;
    SlotHead h = head(i);
    if (!h.done) return false;
    s.simulated = true;
    copyOutcome(s, h);
    s.script.clear();
    for (std::uint32_t k = 0; k < h.commands; ++k) {
      SlotCommand sc;
      std::memcpy(&sc, slot + sizeof(SlotHead) + k * sizeof(SlotCommand), sizeof sc);
      s.script.push_back({sc.frame, ScriptCommand::Kind(sc.kind), sc.x, sc.y, "", 0});
    }
    return true;
  }

 private:
  char* flag(std::uint64_t task) const { return base_ + kHead + task * sizeof(Flag); }
  SlotHead head(std::size_t i) const {
    SlotHead h;
    std::memcpy(&h, base_ + slots_ + i * slotBytes_, sizeof h);
    return h;
  }

  std::size_t slotBytes_, slots_, bytes_;
  char* base_ = nullptr;
};

// Reaps the children that have ended (all of them when `block`); false if one failed.
bool reap(std::vector<pid_t>& children, bool block) {
  bool ok = true;
  for (auto it = children.begin(); it != children.end();) {
    int status = 0;
    pid_t r = waitpid(*it, &status, block ? 0 : WNOHANG);
    if (r == 0) {
      ++it;
      continue;
    }
    if (r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    it = children.erase(it);
  }
  return ok;
}

// The forked processes die with their parent, so a failed or interrupted search leaves none.
void dieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
}

// What a fork adds to a candidate on this machine, as the last search saw it (negative: unknown).
double learnedForkCost = -1;

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a fork of this process costs, child's exit included.
double forkSeconds() {
  double t0 = secondsNow();
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return secondsNow() - t0;
}

// Not won, a next ball waiting, and enough balls on the goal.
bool countsTowards(const RoundStop& stop, const Simulation& s) {
  return !s.won && !s.stuck && s.counted >= stop.onGoal;
}

// Whether the round stops before task t: a task before it won, or enough before it count.
bool stopsBefore(const RoundStop& stop, std::uint64_t t, const SharedResults& out) {
  return (stop.atWin && t > out.firstWin()) ||
         (stop.enough > 0 && out.countingBefore(t) >= std::size_t(stop.enough));
}

// Fires a candidate's last shot and plays it out, timed where it runs (the fork's cost is
// learned from what a fork adds to this).
Simulation playLast(Playthrough& p, const std::vector<Shot>& shots) {
  const double t0 = secondsNow();
  p.fire(shots.back());
  Simulation s = p.finish(shots);
  s.playSeconds = secondsNow() - t0;
  return s;
}

// One worker process: takes candidates in task order (by branch, then by wait) until none is
// left. On reaching a branch it plays the shared shots once. Then each candidate is either forked
// from that play at the frame of its press, or, when the play cost less than a fork adds, simply
// replayed from the scene load. Both end exactly alike, so only the time taken depends on the
// choice. Forks are dear where page tables are (some virtual machines), hence the measuring.
bool runWorker(const Registry& registry, const SceneDesc& scene, const SolveOptions& opt,
               const std::vector<std::vector<Shot>>& candidates,
               const std::vector<std::size_t>& branchOf, const std::vector<std::size_t>& tasks,
               const RoundStop& stop, double forkCost, SharedResults& out) {
  const pid_t self = getpid();
  std::unique_ptr<Playthrough> p;   // at the branch point of `branch`, or later in its waits
  std::optional<Simulation> ended;  // the branch ends before its last shot, for every candidate
  std::size_t branch = SIZE_MAX;
  bool forking = false;
  double playCost = 0;
  for (std::uint64_t t; (t = out.take()) < tasks.size() && !stopsBefore(stop, t, out);) {
    const std::size_t i = tasks[t];
    const std::vector<Shot>& shots = candidates[i];
    if (branchOf[i] != branch) {
      branch = branchOf[i];
      ended.reset();
      double t0 = secondsNow();
      p = std::make_unique<Playthrough>(registry, scene, opt);
      if (!p->play({shots.begin(), shots.end() - 1}) || !p->ready()) ended = p->finish(shots);
      playCost = secondsNow() - t0;
      malloc_trim(0);  // what the last branch freed need not be copied into every fork
      forking = opt.branching == Branching::Fork;
      if (opt.branching == Branching::Auto && !ended) {
        if (forkCost < 0) forkCost = forkSeconds();
        forking = playCost > forkCost;
      }
    }
    if (ended) {
      out.put(i, *ended);
    } else if (!forking) {
      if (p) {
        p->waitTo(shots.back().wait);
        out.put(i, playLast(*p, shots));
        p.reset();
      } else {
        out.put(i, simulate(registry, scene, shots, opt));
      }
    } else {
      p->waitTo(shots.back().wait);
      std::fflush(nullptr);
      double t0 = secondsNow();
      pid_t pid = fork();
      if (pid < 0) return false;
      if (pid == 0) {
        dieWithParent(self);
        int code = 0;
        try {
          out.put(i, playLast(*p, shots));
        } catch (...) {
          code = 1;
        }
        _exit(code);
      }
      int status = 0;
      if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
      if (opt.branching == Branching::Auto) {
        // The child's own clock, not its rusage: for so short a life the kernel splits user and
        // system time by whole ticks, which once made a fork look ten times dearer than it was.
        const double added = secondsNow() - t0 - out.playSeconds(i);
        forkCost = 0.75 * forkCost + 0.25 * added;
        forking = playCost > forkCost;
        out.forkCost() = forkCost;
      }
    }
    Simulation s;
    if (stop.atWin && out.wonAt(i)) out.won(t);
    if (stop.enough > 0 && out.get(i, s) && countsTowards(stop, s)) out.counts(t);
  }
  return true;
}

std::size_t maxShots(const std::vector<std::vector<Shot>>& candidates) {
  std::size_t n = 0;
  for (auto& c : candidates) n = std::max(n, c.size());
  return n;
}

}  // namespace

Simulation simulate(const Registry& registry, const SceneDesc& scene,
                    const std::vector<Shot>& shots, const SolveOptions& opt) {
  const double t0 = secondsNow();
  Playthrough p(registry, scene, opt);
  p.play(shots);
  Simulation s = p.finish(shots);
  s.playSeconds = secondsNow() - t0;
  return s;
}

std::vector<Simulation> simulateBranches(const Registry& registry, const SceneDesc& scene,
                                         const std::vector<std::vector<Shot>>& candidates,
                                         const SolveOptions& opt, const RoundStop& stop) {
  std::vector<Simulation> sims(candidates.size());
  // Candidates that share every shot but their last share a branch.
  std::vector<std::vector<std::size_t>> branches;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].empty()) {
      sims[i] = simulate(registry, scene, {}, opt);
      continue;
    }
    auto samePrefix = [&](const std::vector<std::size_t>& b) {
      const auto& a = candidates[b[0]];
      const auto& c = candidates[i];
      return a.size() == c.size() &&
             std::equal(a.begin(), a.end() - 1, c.begin(), [](const Shot& x, const Shot& y) {
               return x.x == y.x && x.y == y.y && x.wait == y.wait;
             });
    };
    auto it = std::find_if(branches.begin(), branches.end(), samePrefix);
    if (it == branches.end())
      branches.push_back({i});
    else
      it->push_back(i);
  }
  if (branches.empty()) return sims;
  std::vector<std::size_t> branchOf(candidates.size(), SIZE_MAX), tasks;
  for (std::size_t b = 0; b < branches.size(); ++b)
    for (std::size_t i : branches[b]) {
      branchOf[i] = b;
      tasks.push_back(i);
    }
  std::stable_sort(tasks.begin(), tasks.end(), [&](std::size_t a, std::size_t b) {
    return std::make_pair(branchOf[a], candidates[a].back().wait) <
           std::make_pair(branchOf[b], candidates[b].back().wait);
  });
  SharedResults shared(candidates.size(), 2 * maxShots(candidates));
  std::fflush(nullptr);
  const pid_t self = getpid();
  std::vector<pid_t> running;
  bool ok = true;
  const int workers = int(std::min<std::size_t>(std::size_t(threadCount(opt)), tasks.size()));
  for (int w = 0; w < workers; ++w) {
    pid_t pid = fork();
    if (pid < 0) {
      ok = false;
      break;
    }
    if (pid == 0) {
      dieWithParent(self);
      bool done = false;
      try {
        done = runWorker(registry, scene, opt, candidates, branchOf, tasks, stop, learnedForkCost,
                         shared);
      } catch (...) {
      }
      _exit(done ? 0 : 1);
    }
    running.push_back(pid);
  }
  // The others are stopped as soon as one fails.
  while (!running.empty() && ok) {
    std::size_t before = running.size();
    ok = reap(running, false);
    if (ok && running.size() == before) usleep(1000);
  }
  for (pid_t pid : running) kill(pid, SIGKILL);
  reap(running, true);
  if (shared.forkCost() >= 0) learnedForkCost = shared.forkCost();
  // Tasks after the one the round stops at may have run or not, by timing: none of them counts.
  std::size_t counting = 0;
  for (std::uint64_t t = 0; ok && t < tasks.size(); ++t) {
    Simulation& s = sims[tasks[t]];
    ok = shared.get(tasks[t], s);
    s.shots = candidates[tasks[t]];
    if ((stop.atWin && s.won) ||
        (stop.enough > 0 && countsTowards(stop, s) && ++counting == std::size_t(stop.enough)))
      break;
  }
  if (!ok) throw std::runtime_error("solver: a simulation process failed");
  return sims;
}

std::vector<Shot> shotsOfScript(const Registry& registry, const SceneDesc& scene,
                                const std::vector<ScriptCommand>& script, const SolveOptions& opt) {
  std::vector<Shot> shots;
  for (const ScriptCommand& c : script) {
    if (c.kind != ScriptCommand::Kind::Press) continue;
    // Played without waiting, the press comes when the ball is ready; the rest is the wait.
    shots.push_back({c.x, c.y, 0});
    Simulation s = simulate(registry, scene, shots, opt);
    if (s.script.size() < 2 * shots.size() || s.script[2 * (shots.size() - 1)].frame > c.frame)
      return {};
    shots.back().wait = int(c.frame - s.script[2 * (shots.size() - 1)].frame);
  }
  return shots;
}

std::string scriptText(const Simulation& s, int buildIndex) {
  std::string out =
      "# Winning shots for scene " + std::to_string(buildIndex) + ", found by `ballchain solve`.\n";
  out += "# frames: " + std::to_string(s.frames) + "\n";
  char buf[96];
  for (auto& c : s.script) {
    if (c.kind == ScriptCommand::Kind::Press)
      std::snprintf(buf, sizeof buf, "%llu press %.0f %.0f\n",
                    static_cast<unsigned long long>(c.frame), c.x, c.y);
    else
      std::snprintf(buf, sizeof buf, "%llu release\n", static_cast<unsigned long long>(c.frame));
    out += buf;
  }
  return out;
}

SolveReport solve(const Registry& registry, const SceneDesc& scene, const SolveOptions& opt,
                  const std::function<void(const std::string&)>& progress) {
  SolveReport rep;
  rep.threads = threadCount(opt);
  auto start = std::chrono::steady_clock::now();
  std::mt19937_64 rng(opt.seed);
  const float W = float(opt.screenWidth), H = float(opt.screenHeight);
  // Aims keep off the screen's edge, where a player's finger would not go (docs/levels.md).
  const float mx = opt.edgeShare * W, my = opt.edgeShare * H;
  auto inside = [&](Shot& s) {
    s.x = std::clamp(s.x, mx, W - mx);
    s.y = std::clamp(s.y, my, H - my);
  };

  struct Node {
    std::vector<Shot> shots;
    Simulation sim;
  };
  std::vector<Node> beam = {Node{}};
  rep.best.score = -1e18;

  // Plays the nodes until `stop` says; the ones after it are dropped.
  auto runAll = [&](std::vector<Node>& nodes, const RoundStop& stop) {
    std::vector<std::vector<Shot>> shots;
    for (auto& n : nodes) shots.push_back(n.shots);
    std::vector<Simulation> sims = simulateBranches(registry, scene, shots, opt, stop);
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].sim = std::move(sims[i]);
    nodes.erase(
        std::remove_if(nodes.begin(), nodes.end(), [](const Node& n) { return !n.sim.simulated; }),
        nodes.end());
    rep.simulations += nodes.size();
    for (auto& n : nodes) rep.gameSeconds += n.sim.gameSeconds;
  };

  for (int depth = 0; depth < opt.maxShots; ++depth) {
    std::vector<Node> children;
    for (auto& parent : beam) {
      if (parent.sim.stuck || (depth > 0 && parent.sim.shotsTaken < depth)) continue;
      if (opt.sameAim && depth > 0) {
        Node n{parent.shots, {}};
        n.shots.push_back({parent.shots[0].x, parent.shots[0].y, 0});
        children.push_back(std::move(n));
        continue;
      }
      // A coarse grid over the screen, then jitter around the shots that did well so far.
      int grid = opt.candidates / 2;
      int cols = std::max(2, int(std::sqrt(grid * W / H)));
      int rows = std::max(2, grid / cols);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          Node n{parent.shots, {}};
          n.shots.push_back(
              {mx + (W - 2 * mx) * (c + 0.5f) / cols, my + (H - 2 * my) * (r + 0.5f) / rows});
          children.push_back(std::move(n));
        }
      std::uniform_real_distribution<float> ux(mx, W - mx), uy(my, H - my);
      std::uniform_int_distribution<int> uw(0, opt.maxWait);
      // Balls of one level often want the same shot, or one close to it.
      std::normal_distribution<float> near(0, W * 0.015f);
      for (std::size_t k = 0; k < parent.shots.size(); ++k)
        for (int j = 0; j < 6; ++j) {
          Node n{parent.shots, {}};
          Shot s = parent.shots[k];
          if (j > 0) {
            s.x += near(rng);
            s.y += near(rng);
            inside(s);
          }
          n.shots.push_back(s);
          children.push_back(std::move(n));
        }
      while (int(children.size()) % opt.candidates != 0 ||
             children.size() < std::size_t(opt.candidates)) {
        Node n{parent.shots, {}};
        Shot s{ux(rng), uy(rng), 0};
        s.wait = uw(rng) < opt.maxWait / 2 ? 0 : uw(rng);
        n.shots.push_back(s);
        children.push_back(std::move(n));
      }
    }
    if (children.empty()) break;
    // A round ends at its first win, or once as many shots as the beam keeps have put every ball
    // so far on the goal and called the next: the rest could only add more of the same.
    const RoundStop enough{true, opt.beam, depth + 1};
    runAll(children, enough);
    const bool full = std::count_if(children.begin(), children.end(), [&](const Node& n) {
                        return countsTowards(enough, n.sim);
                      }) >= enough.enough;
    // Refine around the best few shots of this round.
    std::sort(children.begin(), children.end(),
              [](const Node& a, const Node& b) { return a.sim.score > b.sim.score; });
    std::vector<Node> refined;
    std::normal_distribution<float> jitter(0, W * 0.03f);
    for (std::size_t k = 0; k < std::min<std::size_t>(children.size(), 4) && !children[0].sim.won &&
                            !full && !(opt.sameAim && depth > 0);
         ++k)
      for (int j = 0; j < opt.candidates / 4; ++j) {
        Node n{children[k].shots, {}};
        Shot& s = n.shots.back();
        s.x += jitter(rng);
        s.y += jitter(rng);
        inside(s);
        if (j % 2) s.wait = std::clamp(s.wait + int(jitter(rng) / 4), 0, opt.maxWait);
        refined.push_back(std::move(n));
      }
    runAll(refined, {true});
    for (auto& n : refined) children.push_back(std::move(n));
    std::sort(children.begin(), children.end(),
              [](const Node& a, const Node& b) { return a.sim.score > b.sim.score; });
    if (children[0].sim.score > rep.best.score) rep.best = children[0].sim;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[256];
    std::snprintf(
        line, sizeof line,
        "shot %d: %llu simulations, best %d balls on the goal%s, %.1f s, %.0f game-s per wall-s",
        depth + 1, static_cast<unsigned long long>(rep.simulations), rep.best.counted,
        rep.best.won ? " (won)" : "", wall, rep.gameSeconds / std::max(wall, 1e-9));
    progress(line);
    if (children[0].sim.won) {
      rep.win = children[0].sim;
      break;
    }
    beam.clear();
    std::set<std::pair<int, int>> seen;
    for (auto& c : children) {
      if (int(beam.size()) >= opt.beam) break;
      if (c.sim.stuck) continue;
      auto key = std::make_pair(int(c.shots.back().x / 20), int(c.shots.back().y / 20));
      if (!seen.insert(key).second) continue;
      beam.push_back(std::move(c));
    }
    if (beam.empty()) break;
  }
  rep.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rep;
}

FirstShotSurvey surveyFirstShot(const Registry& registry, const SceneDesc& scene,
                                const SolveOptions& options, int cols, int rows) {
  // A miss is told by the play-again panel, which the safety net brings up only late.
  SolveOptions opt = options;
  opt.endWhenDecided = false;
  const float W = float(opt.screenWidth), H = float(opt.screenHeight);
  std::vector<Simulation> sims(std::size_t(cols) * std::size_t(rows));
  parallelFor(sims.size(), threadCount(opt), [&](std::size_t i) {
    Shot s{W * (float(i % std::size_t(cols)) + 0.5f) / float(cols),
           H * (float(i / std::size_t(cols)) + 0.5f) / float(rows), 0};
    sims[i] = simulate(registry, scene, {s}, opt);
  });
  FirstShotSurvey out;
  out.aims = int(sims.size());
  out.simulations = sims.size();
  // A ball that still waits after the shot means the chain went on.
  auto on = [](const Simulation& s) { return s.won || (!s.stuck && s.shotsTaken == 1); };
  std::vector<Simulation> suspects;
  for (auto& s : sims) {
    out.succeeded += on(s);
    if (!on(s) && !s.retry) suspects.push_back(s);
  }
  // The play-again panel of a miss can come late (the safety net waits until every ball has
  // rested), so a shot that looks stranded is followed again for long enough to see it.
  SolveOptions longer = opt;
  longer.settleFrames = kStrandFollowFrames;
  parallelFor(suspects.size(), threadCount(opt), [&](std::size_t i) {
    suspects[i] = simulate(registry, scene, suspects[i].shots, longer);
  });
  out.simulations += suspects.size();
  for (auto& s : suspects)
    if (!on(s) && !s.retry) out.strandedAims.push_back(s.shots[0]);
  return out;
}

}  // namespace bc
