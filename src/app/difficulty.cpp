// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/difficulty.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/registry.h"
#include "engine/scene_file.h"

namespace bc {

namespace {

// The percentage is rounded to a whole number with the raw counts beside it: 45 wins of 60 read
// "75% (45 of 60)". With no variants a dash stands in, which also keeps the division from a zero.
std::string share(int wins, int variants) {
  if (variants == 0) return "–";
  char b[48];
  std::snprintf(b, sizeof b, "%.0f%% (%d of %d)", 100.0 * wins / variants, wins, variants);
  return b;
}

}  // namespace

// One walk over the scene's objects fills what the description alone can tell. The counts of aims,
// simulations and fair variants keep their defaults here, so they have to be filled from plays
// elsewhere.
DifficultyRow describeLevel(const SceneDesc& scene, int level) {
  DifficultyRow row;
  row.level = level;
  for (auto& o : scene.objects) {
    if (o.name == "title" && o.label) row.title = o.label->text;
    for (auto& b : o.behaviours)
      if (b.cls && b.cls->goalFloor) row.hasGoal = true;
    // The tag filter comes after the title and goal-floor checks, so an object without the tag can
    // still supply those two.
    if (o.tag != "toplar") continue;
    for (auto& b : o.behaviours)
      if (b.cls && b.cls->ballLauncher) {
        ++row.balls;
        // An object counts as one ball however many launchers it carries.
        break;
      }
  }
  return row;
}

std::string difficultyTable(const std::vector<DifficultyRow>& rows) {
  std::string out =
      "| level | balls | first-shot aims that succeed | aims that strand the player | "
      "simulations to solve | fair aim | fair timing |\n|---|---|---|---|---|---|---|\n";
  char line[256];
  for (auto& r : rows) {
    // The fixed columns go through the buffer; the two fairness cells are appended as strings
    // after it. An unsolved level still shows its simulations, marked as having no win.
    std::snprintf(line, sizeof line, "| %d | %d | %.1f%% (%d of %d) | %d | %llu%s | ", r.level,
                  r.balls, 100.0 * r.share(), r.succeeded, r.aims, r.stranded,
                  static_cast<unsigned long long>(r.simulations), r.solved ? "" : " (no win)");
    out += line + share(r.aimWins, r.aimVariants) + " | " + share(r.timingWins, r.timingVariants) +
           " |\n";
  }
  return out;
}

namespace {

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

}  // namespace

// Two panels over the same level axis: the share of first-shot aims that succeed (bars, higher is
// easier) and the solver's simulations on a log scale (line, higher is harder).
std::string difficultySvg(const std::vector<DifficultyRow>& rows) {
  const double W = 720, panelH = 180, left = 60, right = 20, top = 30, gap = 50;
  const double H = top + 2 * panelH + gap + 40;
  const double plotW = W - left - right;
  const std::size_t n = std::max<std::size_t>(rows.size(), 1);
  // The width is shared evenly: 20 levels get 640 / 20 = 32 pixels each. Counting at least one row
  // keeps this division valid for an empty table.
  const double slot = plotW / double(n);
  // Both axes fit the data: shares up to the next 5% above the largest, simulations between the
  // powers of ten around them.
  std::uint64_t maxSims = 10, minSims = ~std::uint64_t(0);
  double maxShare = 0;
  for (auto& r : rows) {
    maxSims = std::max(maxSims, r.simulations);
    // A count of 0 is taken as 1, since log10(0) has no finite value. The points below apply the
    // same floor, so they stay inside the axis.
    minSims = std::min(minSims, std::max<std::uint64_t>(r.simulations, 1));
    maxShare = std::max(maxShare, r.share());
  }
  // Without rows the minimum would still be the largest 64-bit number and put the axis start far
  // above its end.
  if (rows.empty()) minSims = 1;
  const double logMax = std::ceil(std::log10(double(maxSims)));
  // Counts from 120 to 3500 give an axis from 1e2 to 1e4. When the counts are one exact power,
  // such as 1000, floor and ceiling agree, so the start drops a decade to keep the range from
  // being zero.
  const double logMin = std::min(logMax - 1, std::floor(std::log10(double(minSims))));
  // A largest share of 0.23 gives 0.25. The lower bound of 0.05 matters when no aim succeeds,
  // because bar heights are divided by this value.
  const double shareTop = std::clamp(std::ceil(maxShare * 20) / 20, 0.05, 1.0);
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(W) + "\" height=\"" +
                  num(H) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  auto panel = [&](double y0, const std::string& title) {
    s += "<text x=\"" + num(left) + "\" y=\"" + num(y0 - 10) + "\" font-size=\"14\">" + title +
         "</text>\n";
    s += "<rect x=\"" + num(left) + "\" y=\"" + num(y0) + "\" width=\"" + num(plotW) +
         "\" height=\"" + num(panelH) + "\" fill=\"none\" stroke=\"#999\"/>\n";
  };
  // Share of first-shot aims that succeed.
  double y1 = top;
  panel(y1, "First-shot aims that succeed (higher is easier)");
  for (int k = 0; k <= 5; ++k) {
    double p = shareTop * 100 * k / 5;
    double y = y1 + panelH * (1 - k / 5.0);
    s += "<line x1=\"" + num(left) + "\" x2=\"" + num(left + plotW) + "\" y1=\"" + num(y) +
         "\" y2=\"" + num(y) + "\" stroke=\"#eee\"/>\n";
    s += "<text x=\"" + num(left - 6) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" +
         num(p) + "%</text>\n";
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    double h = panelH * rows[i].share() / shareTop;
    double x = left + slot * double(i) + slot * 0.2;
    // SVG's y grows downward, so a bar starts its own height above the panel's base.
    s += "<rect x=\"" + num(x) + "\" y=\"" + num(y1 + panelH - h) + "\" width=\"" +
         num(slot * 0.6) + "\" height=\"" + num(h) + "\" fill=\"#3c7de8\"/>\n";
  }
  // Simulations to solve, log scale.
  double y2 = top + panelH + gap;
  panel(y2, "Simulations the solver needed (log scale, higher is harder)");
  for (int e = int(logMin); e <= int(logMax); ++e) {
    double y = y2 + panelH * (1 - (e - logMin) / (logMax - logMin));
    s += "<line x1=\"" + num(left) + "\" x2=\"" + num(left + plotW) + "\" y1=\"" + num(y) +
         "\" y2=\"" + num(y) + "\" stroke=\"#eee\"/>\n";
    s += "<text x=\"" + num(left - 6) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">1e" +
         std::to_string(e) + "</text>\n";
  }
  std::string points;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Position along the log axis from 0 to 1: with an axis from 1e2 to 1e4, 1000 simulations give
    // (3 - 2) / 2 = 0.5, half way up.
    double v =
        (std::log10(std::max(1.0, double(rows[i].simulations))) - logMin) / (logMax - logMin);
    double x = left + slot * (double(i) + 0.5), y = y2 + panelH * (1 - v);
    points += num(x) + "," + num(y) + " ";
    // A black dot marks a level whose count ends at the solver's give-up instead of a win.
    s += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4\" fill=\"" +
         (rows[i].solved ? "#e8453c" : "#000000") + "\"/>\n";
    s += "<text x=\"" + num(x) + "\" y=\"" + num(y2 + panelH + 16) + "\" text-anchor=\"middle\">" +
         std::to_string(rows[i].level) + "</text>\n";
  }
  // The fill must be switched off, or SVG would paint the area enclosed by the line black.
  s += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#e8453c\"/>\n";
  s += "<text x=\"" + num(left + plotW / 2) + "\" y=\"" + num(H - 6) +
       "\" text-anchor=\"middle\">level</text>\n";
  s += "</svg>\n";
  return s;
}

}  // namespace bc
