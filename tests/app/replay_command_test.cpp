// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain run --replay`: a kept attempt plays again in another process to the trace it made,
// and a file that is not a whole replay is refused with a reason and status 2.
#include <gtest/gtest.h>

#include <sstream>

#include "adsdk/game_link.h"
#include "engine/replay.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("{", 0) == 0) out.push_back(l);
  return out;
}

TEST(RunReplay, AKeptAttemptPlaysAgainInAnotherProcessToItsTrace) {
  // An attempt at level 1 after a visit to the menu, played by the shipped solution's shots.
  test::World a;
  adsdk::attach(*a.game, {});
  std::vector<Replay> done;
  std::size_t from = 0, to = 0;
  AttemptRecorder rec(*a.game, [&](Replay& r) {
    done.push_back(r);
    (done.size() == 1 ? from : to) = a.trace.size();
  });
  ASSERT_TRUE(a.game->loadScene(0));
  a.frames(30);
  ASSERT_TRUE(a.game->loadScene(1));
  std::string error;
  auto shots = parseScript(test::readBytes(test::assetsPath() + "/solutions/01.script"), error);
  ASSERT_TRUE(shots) << error;
  std::uint64_t first = a.game->time().frameCount;
  for (auto& c : *shots) c.frame += first;
  runFrames(*a.game, *shots, 150, 60);
  rec.finish();
  ASSERT_EQ(done.size(), 2u);
  std::vector<std::string> original(a.trace.begin() + static_cast<std::ptrdiff_t>(from),
                                    a.trace.begin() + static_cast<std::ptrdiff_t>(to));
  ASSERT_GT(original.size(), 5u);

  test::TempDir dir;
  std::string text = replayText(done.back());
  test::writeBytes(dir / "01-last.replay", text);
  test::Ran r = test::runBallchain("run --replay " + (dir / "01-last.replay").string() +
                                   " --trace - --assets " + test::assetsPath());
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(lines(r.out), original);

  // Cut short: refused, with the reason.
  test::writeBytes(dir / "cut.replay", text.substr(0, text.size() - 30));
  r = test::runBallchain("run --replay " + (dir / "cut.replay").string() + " --assets " +
                         test::assetsPath());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("refused: cut short"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bc
