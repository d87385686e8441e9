// SPDX-License-Identifier: GPL-3.0-or-later
#include "adsdk/settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/text.h"

namespace bc::adsdk {
namespace {

// Turns the text of --ads into Settings. parseSettings() starts from the defaults and applies the
// pairs from left to right, so a later pair overrides an earlier one with the same key. number()
// checks the ranges, and the first bad pair ends the parse with a message and no settings.
bool number(std::string_view v, double lo, double hi, double& out) {
  std::string t(v);
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use, so end must have reached the terminator:
  // "0.5s" is refused. It also accepts "nan", which would pass both range tests, hence isfinite.
  // out is written only on success.
  if (t.empty() || !end || *end != '\0' || !std::isfinite(d) || d < lo || d > hi) return false;
  out = d;
  return true;
}

}  // namespace

std::optional<Settings> parseSettings(std::string_view text, std::string& error) {
  Settings s;
  for (std::string_view pair : splitOn(text, ',')) {
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto bad = [&](const std::string& why) {
      error = "--ads: \"" + std::string(pair) + "\": " + why;
      return std::nullopt;
    };
    if (eq == std::string_view::npos) return bad("wants KEY=VALUE");
    std::string_view key = pair.substr(0, eq), v = pair.substr(eq + 1);
    if (key == "fill") {
      if (!number(v, 0, 1, s.fill)) return bad("fill is a share from 0 to 1");
    } else if (key == "load") {
      if (!number(v, 0, 3600, s.loadSeconds)) return bad("load is seconds from 0 to 3600");
    } else if (key == "show") {
      if (!number(v, 0, 3600, s.rewardSeconds)) return bad("show is seconds from 0 to 3600");
    } else if (key == "close") {
      if (!number(v, 0, 3600, s.closeSeconds)) return bad("close is seconds from 0 to 3600");
    } else if (key == "seed") {
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), s.seed);
      // from_chars reports success on "7x" after reading the 7, so the end position is checked
      // too.
      if (ec != std::errc() || p != v.data() + v.size() || v.empty())
        return bad("seed is a whole number");
    } else if (key == "fail") {
      // Cleared first, so each fail pair replaces the one before: "fail=network,fail=show" leaves
      // only failShow set.
      s.failNetwork = s.failNoFill = s.failShow = false;
      for (std::string_view kind : splitOn(v, '+')) {
        if (kind == "network")
          s.failNetwork = true;
        else if (kind == "nofill")
          s.failNoFill = true;
        else if (kind == "show")
          s.failShow = true;
        else if (kind != "none")
          return bad("fail takes none, network, nofill or show, joined by +");
      }
    } else if (key == "app" || key == "interstitial" || key == "rewarded") {
      if (v.empty()) return bad("an identifier cannot be empty");
      (key == "app" ? s.appId : key == "interstitial" ? s.interstitialUnit : s.rewardedUnit) = v;
    } else {
      return bad("unknown key (fill, load, fail, show, close, seed, app, interstitial, rewarded)");
    }
  }
  return s;
}

}  // namespace bc::adsdk
