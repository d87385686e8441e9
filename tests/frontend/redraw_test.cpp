// SPDX-License-Identifier: GPL-3.0-or-later
// What a partial frame redraws: the rectangles it works with, how far clouds moved, and the
// interface's draws limited to the redrawn pixels (ImGui counts from the top, GL from the bottom).
#include "frontend/redraw.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

namespace bc::frontend {
namespace {

bool same(const PixelRect& a, const PixelRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(Redraw, RectanglesUniteAndMeetWithEmptyOnesLeftOut) {
  struct Case {
    PixelRect a, b, unite, meet;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 30, 30}, {}},
      {{}, {3, 4, 5, 6}, {3, 4, 5, 6}, {}},
      {{3, 4, 5, 6}, {7, 7, 7, 9}, {3, 4, 5, 6}, {}},  // a zero-wide one is empty
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(c.a.unite(c.b), c.unite));
    EXPECT_TRUE(same(c.b.unite(c.a), c.unite));
    EXPECT_TRUE(same(c.a.meet(c.b), c.meet));
    EXPECT_TRUE(c.a.meet(c.b).empty() == c.meet.empty());
  }
}

TEST(Redraw, CloudsMoveByTheirLargestCornerAndANewCountIsFar) {
  std::vector<float> a = {10, 20, 30, 40}, b = {10.5f, 20, 30, 42.25f};
  EXPECT_FLOAT_EQ(largestMove(a, a), 0);
  EXPECT_FLOAT_EQ(largestMove(a, b), 2.25f);
  EXPECT_GE(largestMove(a, {10, 20}), 1e6f);
  EXPECT_GE(largestMove({}, a), 1e6f);
}

TEST(Redraw, InterfaceDrawsAreLimitedToTheRedrawnPixels) {
  ImDrawList list(nullptr);
  ImDrawCmd wide, outside;
  wide.ClipRect = ImVec4(0, 0, 540, 960);
  outside.ClipRect = ImVec4(0, 800, 540, 960);
  list.CmdBuffer.push_back(wide);
  list.CmdBuffer.push_back(outside);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.DisplayPos = ImVec2(0, 0);
  data.DisplaySize = ImVec2(540, 960);
  // GL rows 810..960 of a drawable 960 tall are ImGui's rows 0..150.
  clipInterface(&data, PixelRect{100, 810, 300, 960}, 960);
  ImVec4 w = list.CmdBuffer[0].ClipRect, o = list.CmdBuffer[1].ClipRect;
  EXPECT_FLOAT_EQ(w.x, 100);
  EXPECT_FLOAT_EQ(w.y, 0);
  EXPECT_FLOAT_EQ(w.z, 300);
  EXPECT_FLOAT_EQ(w.w, 150);
  // A draw wholly outside ends with nothing to draw, which the backend skips.
  EXPECT_LE(o.z - o.x, 200);
  EXPECT_LE(o.w - o.y, 0);
  list.CmdBuffer.clear();
}

}  // namespace
}  // namespace bc::frontend
