// SPDX-License-Identifier: GPL-3.0-or-later
// Stored settings: integer values by text key that outlive the game.
// Contract: every setInt is durable when it returns (no flush); a store that cannot be written
// logs once through its log callback and keeps serving reads.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bc {

class Store {
 public:
  virtual ~Store() = default;
  virtual int getInt(std::string_view key, int fallback) = 0;
  virtual void setInt(std::string_view key, int value) = 0;
  // Stores `value` if the key is missing or holds less, judged by what is stored at the moment of
  // writing (another game may share the folder); afterwards getInt gives the stored value. True
  // if it wrote.
  virtual bool raiseInt(std::string_view key, int value) = 0;
  virtual bool has(std::string_view key) = 0;
  virtual std::vector<std::pair<std::string, int>> all() = 0;
  // True while a value set is not on disk (the store has logged why).
  virtual bool unsaved() const { return false; }
};

// For tests and runs without a data folder.
class MemoryStore final : public Store {
 public:
  int getInt(std::string_view key, int fallback) override {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
  }
  void setInt(std::string_view key, int value) override {
    values_[std::string(key)] = value;
    ++writes;
  }
  bool raiseInt(std::string_view key, int value) override {
    auto it = values_.find(key);
    if (it != values_.end() && it->second >= value) return false;
    setInt(key, value);
    return true;
  }
  bool has(std::string_view key) override { return values_.find(key) != values_.end(); }
  std::vector<std::pair<std::string, int>> all() override {
    return {values_.begin(), values_.end()};
  }
  int writes = 0;  // setInt calls, for tests

 private:
  std::map<std::string, int, std::less<>> values_;
};

}  // namespace bc
