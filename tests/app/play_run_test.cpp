// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain run` on fixture scenes of balls at rest and balls leaving the field: what the trace
// tells and what the dump shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

using nlohmann::json;

// Holds one finished run in parsed form. The trace keeps one JSON object per line, in the order
// written, so the tests may compare events by index.
struct Output {
  std::vector<json> trace;
  json dump;
};

// Each call gets its own temporary folder and data folder, so no stored progress passes from one
// run to the next. Both files are parsed into memory before the return, so the result doesn't
// depend on the folder.
Output run(const std::string& scene, const std::string& script, int frames) {
  TempDir d;
  std::string args = "run --scene-file " + testScenePath(scene) + " --frames " +
                     std::to_string(frames) + " --data-dir " + (d / "data").string() + " --trace " +
                     (d / "trace.jsonl").string() + " --dump " + (d / "dump.json").string();
  if (!script.empty()) {
    writeBytes(d / "script", script);
    args += " --script " + (d / "script").string();
  }
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  Ran r = runBallchain(args);
  EXPECT_EQ(r.code, 0) << r.out;
  Output out;
  std::istringstream lines(readBytes(d / "trace.jsonl"));
  for (std::string line; std::getline(lines, line);) out.trace.push_back(json::parse(line));
  out.dump = json::parse(readBytes(d / "dump.json"));
  return out;
}

// Keeps trace order. Indexing a const json can't insert a missing key, so each trace line must
// carry "event".
std::vector<json> eventsOf(const Output& o, const std::string& event) {
  std::vector<json> out;
  for (auto& e : o.trace)
    if (e["event"] == event) out.push_back(e);
  return out;
}

// Matches by bare name, and the first match wins. The reference points into o's dump, so o must
// outlive it. The null fallback is static so that it can be returned by reference too.
const json& object(const Output& o, const std::string& name) {
  for (auto& j : o.dump["objects"])
    if (j["name"] == name) return j;
  ADD_FAILURE() << "no " << name << " in the dump";
  static const json none;
  return none;
}

TEST(PlayRun, AHitOnAPinnedBallShowsInTheTraceAndTheDump) {
  Output o = run("landed_hit.json", "", 150);
  // onbirtop matches the tag test and the name test: two hits in one contact.
  auto logs = eventsOf(o, "log");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0]["text"], "carpıyor");
  EXPECT_EQ(logs[1]["text"], "carpıyor");
  EXPECT_EQ(logs[0]["time"], logs[1]["time"]);
  // Two hits are logged, yet only one change of time scale is expected, at the same moment.
  auto scale = eventsOf(o, "timescale");
  ASSERT_EQ(scale.size(), 1u);
  EXPECT_EQ(scale[0]["value"], 3);
  EXPECT_EQ(scale[0]["time"], logs[0]["time"]);

  const json& ball = object(o, "ontop");
  EXPECT_EQ(ball["parent"], "deneme");
  EXPECT_EQ(ball["body"]["constraints"], 4);  // position Z frozen
  EXPECT_EQ(ball["body"]["mass"], 70);        // rested between 20 and 23
  EXPECT_EQ(ball["trail"]["visible"], false);
  EXPECT_EQ(ball["color"], json::array({0, 0, 0, 1}));
  const json& fields = ball["behaviours"][0]["fields"];
  EXPECT_EQ(fields["durursa"], true);
  EXPECT_EQ(fields["durmazsa"], true);
  // References are dumped as a path from the parent, "deneme/ontop", while object() looks up the
  // bare name "ontop".
  EXPECT_EQ(fields["rb"], "deneme/ontop");
  EXPECT_EQ(fields["m_Material"], "deneme/ontop");
}

TEST(PlayRun, AReleaseTakesTheDetectorAwayBeforeTheBallLeavesTheField) {
  struct Case {
    const char* what;
    std::string script;
    std::size_t panels;
    bool detectorLeft;
  };
  const Case cases[] = {{"no release", "", 1, true},
                        {"a release first", "5 press 100 100\n10 release\n", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Output o = run("out_of_field.json", c.script, 120);
    std::size_t panels = 0;
    // Each comparison adds 0 or 1, so this counts the times "again" was switched on, not its state
    // at the end.
    for (auto& e : eventsOf(o, "active")) panels += e["object"] == "again" && e["value"] == true;
    EXPECT_EQ(panels, c.panels);
    EXPECT_TRUE(eventsOf(o, "log").empty());
    EXPECT_EQ(object(o, "ikincitop")["position"][1].get<double>() < 0.5, true);  // it landed
    bool left = false;
    for (auto& b : object(o, "ground")["behaviours"]) left = left || b["class"] == "detectlevnine";
    EXPECT_EQ(left, c.detectorLeft);
  }
}

}  // namespace
}  // namespace bc::test
