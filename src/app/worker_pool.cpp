// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/worker_pool.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/playthrough.h"

namespace bc {

namespace {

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
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  if (getppid() != parent) _exit(1);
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

bool stopsBefore(const RoundStop& stop, std::uint64_t t, const SharedResults& out) {
  return (stop.atWin && t > out.firstWin()) ||
         (stop.enough > 0 && out.countingBefore(t) >= std::size_t(stop.enough));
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
#ifdef __GLIBC__
      malloc_trim(0);  // what the last branch freed need not be copied into every fork
#endif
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

// Not won, a next ball waiting, and enough balls on the goal.
bool countsTowards(const RoundStop& stop, const Simulation& s) {
  return !s.won && !s.stuck && s.counted >= stop.onGoal;
}

// Whether the round stops before task t: a task before it won, or enough before it count.

int usableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int threads) : workers_(threads > 0 ? threads : usableCores()) {}

void WorkerPool::forEach(std::size_t n, const std::function<void(std::size_t)>& job) const {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < workers_; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < n;) job(i);
    });
  for (auto& t : pool) t.join();
}

std::vector<Simulation> simulateBranches(const Registry& registry, const SceneDesc& scene,
                                         const std::vector<std::vector<Shot>>& candidates,
                                         const SolveOptions& opt, const RoundStop& stop) {
  WorkerPool pool(opt.threads);
  return pool.playBranches(registry, scene, candidates, opt, stop);
}

std::vector<Simulation> WorkerPool::playBranches(const Registry& registry, const SceneDesc& scene,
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
  const int workers = int(std::min<std::size_t>(std::size_t(workers_), tasks.size()));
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
        done =
            runWorker(registry, scene, opt, candidates, branchOf, tasks, stop, forkCost_, shared);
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
  if (shared.forkCost() >= 0) forkCost_ = shared.forkCost();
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

}  // namespace bc
