// SPDX-License-Identifier: GPL-3.0-or-later
// The window's terminal log: a line repeated frame after frame is written once, and when a
// different line comes (or the game ends) one more line gives how many times it came in all:
//   next level
//   "next level" ×240
// Only the terminal is quiet; the trace of a headless run keeps every event.
#pragma once

#include <functional>
#include <string>

namespace bc::frontend {

class RepeatedLines {
 public:
  using Out = std::function<void(const std::string&)>;
  explicit RepeatedLines(Out out) : out_(std::move(out)) {}
  ~RepeatedLines() { flush(); }
  RepeatedLines(const RepeatedLines&) = delete;
  RepeatedLines& operator=(const RepeatedLines&) = delete;

  void line(const std::string& text);
  // Writes the count of the line being repeated, if it came more than once.
  void flush();

 private:
  Out out_;
  std::string last_;
  long count_ = 0;
};

}  // namespace bc::frontend
