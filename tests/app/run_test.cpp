// `ballchain run` end to end: deterministic traces, clear failures, exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

namespace fs = std::filesystem;

fs::path tempDir(const std::string& name) {
  fs::path d =
      fs::temp_directory_path() / ("ballchain-test-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(RunCommand, SameArgumentsWriteIdenticalTraces) {
  fs::path d = tempDir("determinism");
  std::string scene = test::testScenePath("tumble.json");
  std::string common = "run --scene-file " + scene + " --frames 400 --data-dir " + d.string();
  test::Ran a = test::runBallchain(common + " --trace " + (d / "a.jsonl").string() + " --dump " +
                                   (d / "a.json").string());
  test::Ran b = test::runBallchain(common + " --trace " + (d / "b.jsonl").string() + " --dump " +
                                   (d / "b.json").string());
  ASSERT_EQ(a.code, 0) << a.out;
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_FALSE(test::readBytes(d / "a.jsonl").empty());
  EXPECT_EQ(test::readBytes(d / "a.jsonl"), test::readBytes(d / "b.jsonl"));
  EXPECT_EQ(test::readBytes(d / "a.json"), test::readBytes(d / "b.json"));
  EXPECT_NE(test::readBytes(d / "a.json").find("\"b12\""), std::string::npos);
  fs::remove_all(d);
}

TEST(RunCommand, BadInputFailsClearly) {
  fs::path d = tempDir("bad");
  std::ofstream(d / "broken.json") << "{\"objects\": [";
  std::ofstream(d / "bad.script") << "10 press 1\n";
  fs::create_directories(d / "table");
  std::ofstream(d / "table" / "there.json") << "{\"objects\": []}";
  std::ofstream(d / "table" / "index.json")
      << R"({"scenes": ["there.json", "../there.json", "gone.json"]})";
  const std::string table = (d / "table" / "index.json").string();
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"run --scene-file " + (d / "broken.json").string(), 1, "malformed JSON"},
      {"run --scene-file " + (d / "missing.json").string(), 1, "cannot open"},
      {"run --scene-file " + test::testScenePath("tumble.json") + " --script " +
           (d / "bad.script").string(),
       2, "line 1: press takes two numbers"},
      {"run --scene 999", 1, "not in the scene table"},
      {"run --screen 12by4", 2, "--screen wants WxH"},
      {"check " + (d / "broken.json").string(), 1, "malformed JSON"},
      {"check " + table, 1, "scene 1: \"../there.json\" lies outside the scenes folder"},
      {"check " + table, 1, "scene 2: no file"},
  };
  for (const Case& c : cases) {
    test::Ran r = test::runBallchain(c.args + " --data-dir " + d.string());
    if (c.args.rfind("check", 0) == 0) r = test::runBallchain(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  fs::remove_all(d);
}

TEST(RunCommand, ScriptDrivesThePointerAndClicks) {
  fs::path d = tempDir("script");
  std::ofstream(d / "s.script") << "# a comment\n5 press 100 200\n6 move 110 210\n9 release\n"
                                   "12 click nosuchbutton\n";
  test::Ran r = test::runBallchain("run --scene-file " + test::testScenePath("tumble.json") +
                                   " --frames 20 --script " + (d / "s.script").string() +
                                   " --trace - --data-dir " + d.string());
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(R"("frame":12,)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no object \\\"nosuchbutton\\\" to click"), std::string::npos) << r.out;
  fs::remove_all(d);
}

}  // namespace
}  // namespace bc
