// SPDX-License-Identifier: GPL-3.0-or-later
// The game's delayed calls, earliest due first, ties in scheduling order.
// Most calls are scheduled with due times that never go back (the same delay, call after call):
// those wait in a first-in first-out run, and only the others in a heap. Taking the earlier of
// the two fronts gives exactly the order of one priority queue, at constant cost for the run.
// Game thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace bc {

class Behaviour;
struct MethodInfo;

struct DelayedCall {
  double due;
  std::uint64_t seq;  // scheduling order, unique and increasing
  // Lives as long as its scene, whose load clears the queue; a removed one is skipped.
  Behaviour* behaviour;
  const MethodInfo* method;
  bool operator>(const DelayedCall& o) const { return due != o.due ? due > o.due : seq > o.seq; }
};

class CallQueue {
 public:
  bool empty() const { return head_ == run_.size() && heap_.empty(); }
  std::size_t size() const { return run_.size() - head_ + heap_.size(); }

  // Calls must come in increasing seq.
  void push(const DelayedCall& c) {
    if (head_ == run_.size() || !(run_.back() > c)) {
      run_.push_back(c);
    } else {
      heap_.push_back(c);
      std::push_heap(heap_.begin(), heap_.end(), std::greater<DelayedCall>());
    }
  }

  // The earliest call; the queue must not be empty.
  const DelayedCall& top() const { return fromRun() ? run_[head_] : heap_.front(); }

  void pop() {
    if (fromRun()) {
      if (++head_ == run_.size()) {
        run_.clear();
        head_ = 0;
      } else if (head_ >= kCompactAt && head_ * 2 >= run_.size()) {
        run_.erase(run_.begin(), run_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
      }
    } else {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<DelayedCall>());
      heap_.pop_back();
    }
  }

  void clear() {
    run_.clear();
    heap_.clear();
    head_ = 0;
  }

 private:
  // Taken calls are dropped from the run's front once they are this many and half of it.
  static constexpr std::size_t kCompactAt = 64;

  bool fromRun() const {
    return head_ != run_.size() && (heap_.empty() || heap_.front() > run_[head_]);
  }

  std::vector<DelayedCall> run_;  // sorted; [head_, end) are waiting
  std::size_t head_ = 0;
  std::vector<DelayedCall> heap_;  // min-heap by (due, seq)
};

}  // namespace bc
