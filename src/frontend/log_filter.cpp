// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/log_filter.h"

namespace bc::frontend {

// Passes a new line on at once and counts its repeats, whose total goes out before the next
// different line.
void RepeatedLines::line(const std::string& text) {
  if (count_ > 0 && text == last_) {
    ++count_;
    return;
  }
  flush();
  out_(text);
  last_ = text;
  count_ = 1;
}

void RepeatedLines::flush() {
  if (count_ > 1) out_("\"" + last_ + "\" \u00d7" + std::to_string(count_));
  count_ = 0;
  last_.clear();
}

}  // namespace bc::frontend
