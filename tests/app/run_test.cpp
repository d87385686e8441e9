// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain run` end to end: deterministic traces, clear failures, exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side out of each other's folders. Whatever
// an earlier process with the same id left behind is cleared first, so the folder starts empty.
// Nothing removes it automatically: the tests call remove_all at their end.
fs::path tempDir(const std::string& name) {
  fs::path d =
      fs::temp_directory_path() / ("ballchain-test-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Runs the same scene twice with only the output names differing, then compares the files byte for
// byte. Both runs share a data folder, so the second starts from whatever the first stored there.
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
  // Two empty traces would also be equal, so the comparison below needs this check to mean
  // anything.
  EXPECT_FALSE(test::readBytes(d / "a.jsonl").empty());
  EXPECT_EQ(test::readBytes(d / "a.jsonl"), test::readBytes(d / "b.jsonl"));
  EXPECT_EQ(test::readBytes(d / "a.json"), test::readBytes(d / "b.json"));
  // Likewise for the dumps: finding an object's name shows that they hold the scene's contents.
  EXPECT_NE(test::readBytes(d / "a.json").find("\"b12\""), std::string::npos);
  fs::remove_all(d);
}

// Each case pairs an exit code with a piece of the message. The code is 1 when a scene or a table
// is at fault, and 2 when an option's value or a script is.
TEST(RunCommand, BadInputFailsClearly) {
  fs::path d = tempDir("bad");
  std::ofstream(d / "broken.json") << "{\"objects\": [";
  std::ofstream(d / "bad.script") << "10 press 1\n";
  fs::create_directories(d / "table");
  std::ofstream(d / "table" / "there.json") << "{\"objects\": []}";
  // Entries count from 0: scene 0 is good, scene 1 points out of the folder and scene 2 names no
  // file. No there.json exists one folder up either, but the expected complaint about scene 1 is
  // its place, not its absence.
  std::ofstream(d / "table" / "index.json")
      << R"({"scenes": ["there.json", "../there.json", "gone.json"]})";
  const std::string table = (d / "table" / "index.json").string();
  fs::create_directory(d / "scripts");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((d / "fifo.script").c_str(), 0600), 0);
  std::string tumble = "run --scene-file " + test::testScenePath("tumble.json");
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  // The arguments pass through a shell, which the --set case relies on: printf turns \377 into the
  // single byte 0xFF, which can't occur in UTF-8. The two cases on the table show that one check
  // reports both bad entries, not just the first.
  const Case cases[] = {
      {"run --scene-file " + (d / "broken.json").string(), 1, "malformed JSON"},
      {"run --scene-file " + (d / "missing.json").string(), 1, "cannot open"},
      {"run --scene-file " + test::testScenePath("tumble.json") + " --script " +
           (d / "bad.script").string(),
       2, "line 1: press takes two numbers"},
      // A folder or a FIFO is no script: failing is the honest answer, and a FIFO must not block.
      {tumble + " --script " + (d / "scripts").string(), 2, "is a directory"},
      {tumble + " --script " + (d / "fifo.script").string(), 2, "not a regular file"},
      {tumble + " --script /dev/zero", 2, "not a regular file"},
      {tumble + " --set \"$(printf 'k\\377')=1\"", 2, "UTF-8 key"},
      {"run --scene 999", 1, "not in the scene table"},
      {"run --screen 12by4", 2, "--screen wants WxH"},
      {"check " + (d / "broken.json").string(), 1, "malformed JSON"},
      {"check " + table, 1, "scene 1: \"../there.json\" lies outside the scenes folder"},
      {"check " + table, 1, "scene 2: no file"},
      {"check /dev/zero", 1, "/dev/zero: error: is not a regular file"},
  };
  for (const Case& c : cases) {
    // The check cases are run again without --data-dir, and only that second result is judged.
    test::Ran r = test::runBallchain(c.args + " --data-dir " + d.string());
    if (c.args.rfind("check", 0) == 0) r = test::runBallchain(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  fs::remove_all(d);
}

// Trace and dump hold stored progress, which is private; a key that another program stored in
// bytes that are not UTF-8 is still dumped (as the trace shows it) instead of aborting the dump.
TEST(RunCommand, TraceAndDumpArePrivateAndDumpAnyStoredKey) {
  test::TempDir tmp;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tmp / "settings.sqlite").c_str(), &db), SQLITE_OK);
    // X'6BFF' is the letter k followed by the byte 0xFF. The cast stores those bytes as text
    // without checking that they are valid UTF-8, which is how such a key can get into the table.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value INTEGER "
                           "NOT NULL); INSERT INTO settings VALUES ('gelinenLevel', 5), "
                           "(CAST(X'6BFF' AS TEXT), 3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // The wrapper runs the program under umask 022, where a file created with the usual mode 0666
  // would end up 0644 and readable by others. A result of 0600 must therefore come from the
  // program and not from the tester's own umask.
  test::Ran r = test::runBallchain("run --scene 0 --frames 2 --data-dir " + tmp.path().string() +
                                       " --trace " + (tmp / "t.jsonl").string() + " --dump " +
                                       (tmp / "d.json").string(),
                                   "sh -c 'umask 022; exec \"$0\" \"$@\"'");
  ASSERT_EQ(r.code, 0) << r.out;
  auto dump = nlohmann::json::parse(test::readBytes(tmp / "d.json"));
  EXPECT_EQ(dump["stored"]["gelinenLevel"], 5);
  // EF BF BD is U+FFFD, the replacement character, so the stored key k, 0xFF comes out as k
  // followed by that character, with its value kept.
  EXPECT_EQ(dump["stored"]["k\xEF\xBF\xBD"], 3) << dump["stored"];
  for (const char* f : {"t.jsonl", "d.json"}) {
    struct stat st {};
    ASSERT_EQ(::stat((tmp / f).c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
}

// A click on an object that doesn't exist is reported in the trace and doesn't fail the run: the
// exit code stays 0.
TEST(RunCommand, ScriptDrivesThePointerAndClicks) {
  fs::path d = tempDir("script");
  std::ofstream(d / "s.script") << "# a comment\n5 press 100 200\n6 move 110 210\n9 release\n"
                                   "12 click nosuchbutton\n";
  test::Ran r = test::runBallchain("run --scene-file " + test::testScenePath("tumble.json") +
                                   " --frames 20 --script " + (d / "s.script").string() +
                                   " --trace - --data-dir " + d.string());
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(R"("frame":12,)"), std::string::npos) << r.out;
  // The needle contains backslashes before the quotes, as the name appears inside a JSON string.
  // It therefore matches the trace line and not a plain log message.
  EXPECT_NE(r.out.find("no object \\\"nosuchbutton\\\" to click"), std::string::npos) << r.out;
  fs::remove_all(d);
}

// Headless commands load no window: the program links none of the window's libraries, and
// `play` starts the window program beside it, which a lone copy of the program lacks.
TEST(Program, HeadlessLinksNoWindowLibraryAndPlayNeedsTheWindowProgram) {
  // Returns standard output and standard error together. The code is the exit status, or -1 if the
  // command didn't exit normally; if the pipe can't be opened, code is left as it was.
  auto output = [](const std::string& cmd, int& code) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = ::pclose(p);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  };
  int code = 0;
  std::string libs = output("ldd " + std::string(BALLCHAIN_BINARY), code);
  // Bullet must be listed before an absent name proves anything; if ldd failed, its output would
  // lack the window's libraries too.
  ASSERT_NE(libs.find("libBullet"), std::string::npos) << libs;
  // ldd also lists what the linked libraries need in turn, so a window library pulled in
  // indirectly fails here as well.
  for (const char* window : {"libSDL2", "libGL", "libOpenGL", "libfontconfig", "libpng", "imgui"})
    EXPECT_EQ(libs.find(window), std::string::npos) << window << " in\n" << libs;

  // A build without the window (the thread sanitizer's) plays the menu headless instead.
  fs::path bin = fs::path(BALLCHAIN_BINARY).parent_path();
  if (!fs::exists(bin / ".." / "libexec" / "ballchain" / "ballchain-window"))
    GTEST_SKIP() << "this build has no window program";
  test::TempDir d;
  fs::create_directories(d / "bin");
  // The copy sits in a bin folder with no libexec beside it. The path expected in the message lies
  // in this temporary folder, so the window program must be looked for relative to the running
  // copy and not to the original build.
  fs::copy_file(BALLCHAIN_BINARY, d / "bin" / "ballchain");
  std::string out =
      output("BALLCHAIN_ASSETS=" + test::assetsPath() + " " + (d / "bin" / "ballchain").string() +
                 " play --frames 1 --data-dir " + (d / "data").string(),
             code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("ballchain play: cannot start the window program " +
                     (d / "libexec" / "ballchain" / "ballchain-window").string()),
            std::string::npos)
      << out;
  // One newline means that the whole output is a single line, with no further message around the
  // reason.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A full disk (/dev/full), or a file size limit that lets the first writes through and refuses
// later ones: every output that could not be written is named once with the system's reason, and
// the run exits 2.
TEST(RunCommand, FailedWritesAreReportedAndExitTwo) {
  test::TempDir tmp;
  const std::string tumble = "run --scene-file " + test::testScenePath("tumble.json");
  // SIGXFSZ ignored, so that writing past the limit fails with EFBIG instead of killing.
  const std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 1; exec \\\"\\$0\\\" \\\"\\$@\\\"\"";
  {
    // Creates the store without a size limit. The store case below then has an existing database
    // to change, from tut=1 to tut=2, and fails in writing it rather than in creating it.
    test::Ran first = test::runBallchain(tumble + " --frames 1 --set tut=1 --data-dir " +
                                         (tmp / "kept").string());
    ASSERT_EQ(first.code, 0) << first.out;
  }
  // An empty wrapper runs the program directly.
  struct Case {
    const char* what;
    std::string args;
    std::string wrapper;
    std::vector<std::string> says;  // each exactly once
  };
  // The system's text for ENOSPC, which every write to /dev/full returns. The size-limited cases
  // expect the text for EFBIG instead.
  const std::string noSpace = ": cannot write: No space left on device";
  const Case cases[] = {
      {"trace on a full disk",
       tumble + " --frames 50 --trace /dev/full",
       "",
       {"/dev/full" + noSpace}},
      {"dump on a full disk",
       tumble + " --frames 50 --dump /dev/full",
       "",
       {"/dev/full" + noSpace}},
      {"trace cut by a size limit",
       "run --scene 1 --frames 200 --script " + test::assetsPath() + "/solutions/01.script" +
           " --trace " + (tmp / "t.jsonl").string(),
       limited,
       {(tmp / "t.jsonl").string() + ": cannot write: File too large"}},
      {"dump cut by a size limit",
       tumble + " --frames 5 --dump " + (tmp / "d.json").string(),
       limited,
       {(tmp / "d.json").string() + ": cannot write: File too large"}},
      {"store that cannot be written",
       tumble + " --frames 5 --set tut=2 --data-dir " + (tmp / "kept").string(),
       limited,
       {(tmp / "kept" / "settings.sqlite").string() + " (", "File too large"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string args = c.args;
    // Only the store case names its own folder. The others get one outside "kept", so they can't
    // disturb the store prepared above.
    if (args.find("--data-dir") == std::string::npos)
      args += " --data-dir " + (tmp / "data").string();
    test::Ran r = test::runBallchain(args, c.wrapper);
    EXPECT_EQ(r.code, 2) << r.out;
    // Exactly one occurrence: a missing message fails, and so does one repeated for each later
    // write that is refused.
    for (const std::string& s : c.says) EXPECT_EQ(occurrences(r.out, s), 1u) << s << "\n" << r.out;
  }
  // Both outputs go to the same path, so the same message is expected twice, once for each. A
  // failed trace must not keep the dump from being tried and reported.
  test::Ran both = test::runBallchain(tumble + " --frames 5 --trace /dev/full --dump /dev/full" +
                                      " --data-dir " + (tmp / "data").string());
  EXPECT_EQ(both.code, 2) << both.out;
  EXPECT_EQ(occurrences(both.out, "/dev/full" + noSpace), 2u) << both.out;
}

// A run killed mid-play (a crash) still leaves what it logged and traced up to its last frame:
// neither standard error nor the trace waits for the end of the run.
TEST(RunCommand, AKilledRunKeepsItsLinesUpToTheLastFrame) {
  test::TempDir tmp;
  std::ofstream(tmp / "s.script") << "0 click nosuchbutton\n";
  // Forks by hand because the test needs the process id of a program that is still running.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The exec makes the program replace the shell, so pid is the program's own and the kill
    // reaches it. Otherwise the signal could end the shell and leave the program running. The
    // frame count is far more than can be played before the kill.
    std::string cmd = std::string("exec ") + BALLCHAIN_BINARY + " run --scene-file " +
                      test::testScenePath("tumble.json") + " --frames 100000000 --script " +
                      (tmp / "s.script").string() + " --trace " + (tmp / "t.jsonl").string() +
                      " --data-dir " + tmp.path().string() + " 2>" + (tmp / "err").string();
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr);
    ::_exit(127);
  }
  // Well past its first frame: the trace file exists and the run is still going.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // On a slow machine this waits up to 100 times 50 ms, 5 s in all, for the trace file to appear.
  for (int i = 0; i < 100 && !fs::exists(tmp / "t.jsonl"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The file can exist before anything is in it, so the first frames get a little more time to
  // write their lines.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(pid, SIGKILL);
  int status = 0;
  // Waiting for the process reaps it and ensures that it is gone before its files are read.
  // SIGKILL can't be caught, so no clean-up at exit could have written the lines checked below.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  // Standard error holds the message as plain text, so its quotes aren't escaped here as they are
  // in the trace.
  EXPECT_NE(test::readBytes(tmp / "err").find("no object \"nosuchbutton\" to click"),
            std::string::npos);
  std::string trace = test::readBytes(tmp / "t.jsonl");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // trace begins with frame 0.
  EXPECT_EQ(trace.rfind("{\"frame\":0,", 0), 0u) << trace;
  // A newline at the end shows that the last line was written whole and not cut off by the kill.
  EXPECT_TRUE(!trace.empty() && trace.back() == '\n');
}

}  // namespace
}  // namespace bc
