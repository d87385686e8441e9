// SPDX-License-Identifier: GPL-3.0-or-later
// The stored settings on SQLite: values outlive the process, damaged files never stop play and are
// kept, unwritable stores keep play going, and a process killed mid-write loses nothing that was
// acknowledged.
#include "engine/store_sqlite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <vector>

#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

// Drives the store through real files in temporary folders: a test opens it, writes, closes it,
// changes the file, its mode or the process's limits, and opens it again to compare values and log
// lines. Each opened store travels with the lines it logged, because the tests judge a failure by
// how often and in what words it is reported. Closing comes before any tampering, so most tests
// keep the first store in an inner scope. Work that would change the test process itself runs in a
// forked child, which reports back through its exit status.
struct Opened {
  std::unique_ptr<Store> store;
  std::vector<std::string> logs;
};

Opened open(const fs::path& dir) {
  Opened o;
  auto* logs = &o.logs;
  o.store = openStore(dir, [logs](const std::string& m) { logs->push_back(m); });
  return o;
}

std::vector<fs::path> damagedCopies(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    // Finding the prefix at position 0 is a starts-with test. A journal moved aside with its
    // database is left out, so one damaged store counts once.
    if (n.rfind(std::string(kStoreFileName) + ".damaged-", 0) == 0 &&
        n.find("-journal") == std::string::npos)
      out.push_back(e.path());
  }
  return out;
}

// Runs `body` in a forked child (for limits and users that must not touch the test itself) and
// gives its result, or -1 if it did not end normally.
int inChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  // _exit skips the exit handlers and the parent's destructors, so the child cannot remove the
  // parent's temporary folder. Only the low eight bits reach the parent, so bodies return small
  // flags.
  if (pid == 0) ::_exit(body());
  int status = 0;
  // A child ended by a signal also gives -1, so a crash cannot pass for the result 0.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// SQLite's file change counter: it moves with every committed write transaction.
std::string changeCounter(const fs::path& db) {
  // The counter is the four bytes at offset 24 of the database header. Callers only compare it for
  // equality, so it stays raw bytes.
  return readBytes(db).substr(24, 4);
}

TEST(StoreSqlite, ValuesSurviveReopenInAPrivateFolder) {
  TempDir tmp;
  fs::path dir = tmp / "share/ballchain";
  const std::vector<std::pair<std::string, int>> values = {
      {"gelinenLevel", 63},
      {"tut", -4},
      {"big", 2147483647},
      {"small", -2147483647 - 1},
      {"it's \"quoted\"'); DROP TABLE settings; --", 9},
      {"altıtop ünicode", 6},
  };
  {
    // The scope closes this store, so the values read below come from the file and not from
    // memory.
    Opened o = open(dir);
    for (auto& [k, v] : values) o.store->setInt(k, v);
    EXPECT_TRUE(o.logs.empty());
  }
  // Opening had to create both levels, and the parent it made on the way must be as private as the
  // folder itself.
  for (fs::path p : {tmp / "share", dir}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  Opened again = open(dir);
  EXPECT_TRUE(again.logs.empty());
  for (auto& [k, v] : values) {
    EXPECT_TRUE(again.store->has(k)) << k;
    EXPECT_EQ(again.store->getInt(k, 0), v) << k;
  }
  // Equal sizes show that no key was split, merged or added, which the lookups above would not
  // notice.
  EXPECT_EQ(again.store->all().size(), values.size());
  EXPECT_FALSE(again.store->has("missing"));
  EXPECT_EQ(again.store->getInt("missing", 17), 17);
}

TEST(StoreSqlite, OnlyChangedValuesAreWritten) {
  TempDir tmp;
  Opened o = open(tmp.path());
  fs::path db = tmp / kStoreFileName;
  o.store->setInt("gelinenLevel", 5);
  std::string before = changeCounter(db);
  // Setting the value already stored must not commit anything, so the counter stays put; the 6
  // below must move it.
  o.store->setInt("gelinenLevel", 5);
  EXPECT_EQ(changeCounter(db), before);
  o.store->setInt("gelinenLevel", 6);
  EXPECT_NE(changeCounter(db), before);
}

// One way to spoil a store. `apply` gets the path of a closed database that already holds two
// values.
struct Damage {
  const char* what;
  std::function<void(const fs::path& db)> apply;
};

// Asks SQLite itself where the settings table begins. Pages are numbered from 1, so 0 means that
// some step failed; finalize and close accept the null pointers left in that case.
int tableRootPage(const fs::path& db) {
  sqlite3* raw = nullptr;
  sqlite3_stmt* st = nullptr;
  int page = 0;
  if (sqlite3_open(db.c_str(), &raw) == SQLITE_OK &&
      sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_master WHERE name = 'settings'", -1, &st,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    page = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  return page;
}

// The standard fixes the generator's sequence, so a seed gives the same bytes on every run and a
// failure can be repeated.
std::string garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(StoreSqlite, DamagedFilesAreKeptAsideAndPlayStartsFromDefaults) {
  const Damage cases[] = {
      {"truncated inside the header", [](const fs::path& db) { fs::resize_file(db, 50); }},
      {"truncated to its first page", [](const fs::path& db) { fs::resize_file(db, 4096); }},
      {"truncated to a page boundary",
       [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) - 4096); }},
      {"truncated by one byte",
       [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) - 1); }},
      {"one byte left", [](const fs::path& db) { fs::resize_file(db, 1); }},
      {"a key altered in the table but not in its index",
       [](const fs::path& db) {
         std::string bytes = readBytes(db);
         // Page n starts at (n - 1) * 4096, so a root page of 2 would start at byte 4096.
         std::size_t page = static_cast<std::size_t>(tableRootPage(db) - 1) * 4096;
         std::size_t at = bytes.find("gelinenLevel", page);
         // The key also appears in the index. A match past this page would be a different copy,
         // and the case would no longer test what it says.
         ASSERT_LT(at, page + 4096);
         bytes[at] = 'G';
         writeBytes(db, bytes);
       }},
      {"garbage bytes", [](const fs::path& db) { writeBytes(db, garbage(8192, 1)); }},
      {"sound header, garbage pages",
       [](const fs::path& db) {
         // The first 100 bytes are the database header, so the file still presents itself as
         // SQLite and the damage shows only in the pages.
         std::string bytes = readBytes(db);
         writeBytes(db, bytes.substr(0, 100) + garbage(bytes.size() - 100, 2));
       }},
      {"a directory",
       [](const fs::path& db) {
         // The file inside lets the test see that the directory was moved whole rather than
         // emptied or replaced.
         fs::remove(db);
         fs::create_directory(db);
         writeBytes(db / "inside", "kept");
       }},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    fs::path db = tmp / kStoreFileName;
    {
      Opened o = open(tmp.path());
      o.store->setInt("gelinenLevel", 7);
      o.store->setInt("tut", 3);
    }
    c.apply(db);
    // A directory has no bytes to compare, so the empty string marks that case below. The other
    // cases leave at least one byte.
    std::string damagedBytes = fs::is_directory(db) ? "" : readBytes(db);

    Opened o = open(tmp.path());
    ASSERT_EQ(o.logs.size(), 1u);
    EXPECT_NE(o.logs[0].find("kept as"), std::string::npos) << o.logs[0];
    // 7 was stored, so getting the default 1 shows that nothing was salvaged from the damaged
    // file.
    EXPECT_EQ(o.store->getInt("gelinenLevel", 1), 1);
    EXPECT_FALSE(o.store->has("tut"));

    auto aside = damagedCopies(tmp.path());
    ASSERT_EQ(aside.size(), 1u);
    if (damagedBytes.empty())
      EXPECT_EQ(readBytes(aside[0] / "inside"), "kept");
    else
      EXPECT_EQ(readBytes(aside[0]), damagedBytes);

    // The new store is a real one: it keeps what is written from now on.
    o.store->setInt("gelinenLevel", 2);
    // Closes the new store first, so that the next open reads what reached the disk.
    o.store.reset();
    Opened again = open(tmp.path());
    EXPECT_TRUE(again.logs.empty());
    EXPECT_EQ(again.store->getInt("gelinenLevel", 1), 2);
  }
}

// Unreadable is not damaged: the file stays as it is (progress 5 is still in it), and play goes
// on in memory. Root reads anything, so as root the child becomes "nobody".
TEST(StoreSqlite, AFileThePlayerMayNotReadIsLeftAlone) {
  TempDir tmp;
  fs::path db = tmp / kStoreFileName;
  {
    Opened o = open(tmp.path());
    o.store->setInt("gelinenLevel", 5);
  }
  std::string before = readBytes(db);
  bool root = ::geteuid() == 0;
  // Lets other users pass through the folder, so that the refusal comes from the file and not from
  // the way to it.
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  if (!root) {
    ASSERT_EQ(::chmod(db.c_str(), 0), 0);
  }
  int bad = inChild([&] {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 8;
    Opened o = open(tmp.path());
    int found = 0;
    if (o.logs.size() != 1 ||
        o.logs[0].find("cannot be read: Permission denied") == std::string::npos ||
        o.logs[0].find("left as it is") == std::string::npos)
      found |= 1;
    o.store->setInt("gelinenLevel", 2);
    if (o.store->getInt("gelinenLevel", 0) != 2) found |= 2;
    return found;
  });
  EXPECT_EQ(bad, 0) << "1: not the one log line saying why, 2: values not kept in memory, "
                       "8: cannot become nobody";
  // Gives the owner access again, so that the bytes can be compared and the store reopened.
  ASSERT_EQ(::chmod(db.c_str(), 0600), 0);
  EXPECT_EQ(readBytes(db), before);
  EXPECT_TRUE(damagedCopies(tmp.path()).empty());
  Opened again = open(tmp.path());
  EXPECT_TRUE(again.logs.empty());
  EXPECT_EQ(again.store->getInt("gelinenLevel", 0), 5);
}

TEST(StoreSqlite, AStoreOthersMayReadIsNarrowedToItsOwner) {
  TempDir tmp;
  fs::path db = tmp / kStoreFileName;
  fs::path journal = tmp / (std::string(kStoreFileName) + "-journal");
  {
    Opened o = open(tmp.path());
    o.store->setInt("gelinenLevel", 4);
  }
  // The journal stays behind after closing, so its mode matters as much as the database's.
  ASSERT_TRUE(fs::exists(journal));
  ASSERT_EQ(::chmod(db.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(journal.c_str(), 0666), 0);
  Opened o = open(tmp.path());
  EXPECT_TRUE(o.logs.empty());
  EXPECT_EQ(o.store->getInt("gelinenLevel", 0), 4);
  for (const fs::path& p : {db, journal}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
}

// Stores one value through the game's store, then runs `sql` on the file as another program would.
void storeThenAlter(const fs::path& dir, const std::string& key, int value, const char* sql) {
  {
    // Closed at the end of the scope, so the plain SQLite connection below does not share the file
    // with an open store.
    Opened o = open(dir);
    o.store->setInt(key, value);
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / kStoreFileName).c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

TEST(StoreSqlite, ATableOfAnotherShapeIsNotOurs) {
  TempDir tmp;
  // Same file name, someone else's schema: our statements cannot work on it.
  storeThenAlter(tmp.path(), "gelinenLevel", 4,
                 "DROP TABLE settings; CREATE TABLE settings(name TEXT, v REAL);");
  // The file is a sound database, yet it is set aside like a damaged one and a working store takes
  // its place.
  Opened o = open(tmp.path());
  ASSERT_EQ(o.logs.size(), 1u);
  EXPECT_EQ(damagedCopies(tmp.path()).size(), 1u);
  o.store->setInt("gelinenLevel", 9);
  EXPECT_EQ(o.store->getInt("gelinenLevel", 0), 9);
}

TEST(StoreSqlite, AValueThatIsNotAnIntegerCountsAsMissing) {
  TempDir tmp;
  // As another program might write them; integral text and 4.0 become integers by the column's
  // affinity and are kept.
  storeThenAlter(tmp.path(), "tut", 3,
                 "INSERT INTO settings VALUES ('gelinenLevel', 'five'), ('half', 2.5), "
                 "('blob', x'01'), ('text7', '7'), ('real4', 4.0);");
  Opened o = open(tmp.path());
  // The three unusable values share a single line that names each key.
  ASSERT_EQ(o.logs.size(), 1u);
  for (const char* key : {"gelinenLevel", "half", "blob"}) {
    EXPECT_NE(o.logs[0].find(std::string("\"") + key + "\""), std::string::npos) << o.logs[0];
    EXPECT_FALSE(o.store->has(key)) << key;
    EXPECT_EQ(o.store->getInt(key, 1), 1) << key << " falls back to the default";
  }
  EXPECT_EQ(o.store->getInt("tut", 0), 3);
  EXPECT_EQ(o.store->getInt("text7", 0), 7);
  EXPECT_EQ(o.store->getInt("real4", 0), 4);
  EXPECT_TRUE(damagedCopies(tmp.path()).empty()) << "the file itself is sound";
  // Writing the key again replaces the foreign value for good.
  o.store->setInt("gelinenLevel", 2);
  Opened again = open(tmp.path());
  EXPECT_EQ(again.store->getInt("gelinenLevel", 0), 2);
  EXPECT_EQ(again.logs.size(), 1u) << "half and blob are still there";
}

TEST(StoreSqlite, AFolderThatCannotBeMadeKeepsValuesInMemory) {
  TempDir tmp;
  writeBytes(tmp / "file", "not a folder");
  // First the parent of the folder is a plain file, then the folder's own path is one.
  for (fs::path dir : {tmp / "file" / "ballchain", tmp / "file"}) {
    SCOPED_TRACE(dir.string());
    Opened o = open(dir);
    ASSERT_EQ(o.logs.size(), 1u);
    o.store->setInt("gelinenLevel", 3);
    o.store->setInt("gelinenLevel", 4);
    EXPECT_EQ(o.store->getInt("gelinenLevel", 0), 4);
    // The one line came at open; the two writes after it add none.
    EXPECT_EQ(o.logs.size(), 1u);
  }
  EXPECT_EQ(readBytes(tmp / "file"), "not a folder");
}

// A raise is decided against the file at the moment of writing, not against what this store read
// at open: another game on the same folder may have stored more since. Plain values stay
// last-writer-wins.
TEST(StoreSqlite, RaisesCompareWithWhatIsStoredNow) {
  TempDir tmp;
  // Both open while the folder is empty, so b knows nothing of the 4 that a stores next. Its raise
  // to 2 can only be refused by looking at the file.
  Opened a = open(tmp.path()), b = open(tmp.path());
  EXPECT_TRUE(a.store->raiseInt("gelinenLevel", 4));
  EXPECT_FALSE(b.store->raiseInt("gelinenLevel", 2));
  EXPECT_EQ(b.store->getInt("gelinenLevel", 0), 4);  // it learned what is stored
  // An equal value is no raise either.
  EXPECT_FALSE(a.store->raiseInt("gelinenLevel", 4));
  EXPECT_TRUE(b.store->raiseInt("gelinenLevel", 5));
  a.store->setInt("tut", 3);
  b.store->setInt("tut", 1);
  Opened c = open(tmp.path());
  EXPECT_EQ(c.store->getInt("gelinenLevel", 0), 5);
  EXPECT_EQ(c.store->getInt("tut", 0), 1);
  EXPECT_TRUE(a.logs.empty() && b.logs.empty() && c.logs.empty());
}

// A full disk, simulated with a file size limit in a child process (root ignores permissions).
TEST(StoreSqlite, FailedWritesLogOnceKeepValuesAndCatchUpLater) {
  TempDir tmp;
  {
    Opened o = open(tmp.path());
    o.store->setInt("gelinenLevel", 1);
  }
  int bad = inChild([&] {
    // Opened before the limit is set, so that the writes fail and not the opening.
    Opened o = open(tmp.path());
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    // Only the soft limit drops to one byte; keeping the hard limit allows it to be lifted again
    // below. With SIGXFSZ ignored, a write past the limit returns an error instead of ending the
    // process.
    rlimit full{1, lim.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &full);
    o.store->setInt("gelinenLevel", 2);
    o.store->setInt("tut", 5);
    int found = 0;
    if (o.logs.size() != 1) found |= 1;
    if (o.store->getInt("gelinenLevel", 0) != 2 || o.store->getInt("tut", 0) != 5) found |= 2;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    o.store->setInt("gelinenLevel", 3);
    if (o.logs.size() != 1) found |= 4;
    return found;
  });
  EXPECT_EQ(bad, 0) << "1: not one log line, 2: values lost in memory, 4: logged again";
  Opened o = open(tmp.path());
  EXPECT_TRUE(o.logs.empty());
  EXPECT_EQ(o.store->getInt("gelinenLevel", 0), 3);
  EXPECT_EQ(o.store->getInt("tut", 0), 5);  // the write that failed went out with the next one
}

// Kills a child that raises "gelinenLevel" as fast as it can, at random moments, and reopens the
// store after each kill: it must open cleanly, never go down, and hold every acknowledged write.
// BALLCHAIN_KILLS sets the number of kills (200 by default; `make kill-test` runs 2,000).
TEST(StoreSqlite, SurvivesBeingKilledMidWrite) {
  const char* env = std::getenv("BALLCHAIN_KILLS");
  const int kKills = env && std::atoi(env) > 0 ? std::atoi(env) : 200;
  TempDir tmp;
  // The fixed seed repeats the waits, but where a kill lands still depends on the machine's
  // timing.
  std::mt19937 rng(20261223);
  int stored = 0, lost = 0, corrupt = 0;
  int caughtInTransaction = 0, committedUnacknowledged = 0;
  for (int k = 0; k < kKills; ++k) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(BALLCHAIN_STORE_WRITER, "store_writer", tmp.path().c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    auto acks = [&] { return std::count(out.begin(), out.end(), '\n'); };
    // Waits for 0 to 3 acknowledged writes and then up to 3 ms more, so that kills fall during
    // start-up as well as between and inside writes.
    long wanted = static_cast<long>(rng() % 4);
    while (acks() < wanted) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    ::usleep(static_cast<useconds_t>(rng() % 3000));
    ::kill(pid, SIGKILL);
    // Acknowledgements sent before the kill are still in the pipe and must count. The read ends
    // because the parent closed its own writing end and the child is dying.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A writer that could not be started exits with 127 and is caught here, rather than counting
    // as a kill survived.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended by itself, status " << status;

    // Without a new acknowledgement, the value from earlier rounds is still the least that must be
    // found.
    int lastAck = stored;
    std::size_t start = 0;
    // Only lines ended by a newline count; a number cut off by the kill is not an acknowledgement.
    for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      lastAck = std::stoi(out.substr(start, nl - start));
    std::error_code ec;
    // Looked at before reopening, because SQLite rolls back an unfinished transaction when the
    // database is next used.
    fs::path journal = tmp / (std::string(kStoreFileName) + "-journal");
    if (fs::exists(journal, ec) && fs::file_size(journal, ec) > 0) ++caughtInTransaction;

    Opened o = open(tmp.path());
    if (!o.logs.empty()) {
      ++corrupt;
      ADD_FAILURE() << "kill " << k << ": " << o.logs[0];
    }
    int now = o.store->getInt("gelinenLevel", 0);
    if (now < lastAck || now < stored) {
      ++lost;
      ADD_FAILURE() << "kill " << k << " lost an acknowledged write: " << now << " after "
                    << lastAck;
    }
    // After an acknowledged 41 the file may hold 41, or 42 if the kill fell between commit and
    // acknowledgement. 40 is a lost write, and 43 would mean the acknowledgements cannot be relied
    // on.
    ASSERT_LE(now, lastAck + 1) << "kill " << k << ": more than the one write in flight";
    committedUnacknowledged += now == lastAck + 1;
    stored = std::max(stored, now);
  }
  EXPECT_TRUE(damagedCopies(tmp.path()).empty());
  // Guards against an empty success: 200 kills must leave a value above 100.
  EXPECT_GT(stored, kKills / 2) << "the writer hardly wrote anything";
  std::cout << "[ store    ] " << kKills << " kills, " << lost << " lost, " << corrupt
            << " corrupt; " << caughtInTransaction << " inside a transaction, "
            << committedUnacknowledged
            << " after a commit but before its acknowledgement; record reached " << stored << "\n";
  ::testing::Test::RecordProperty("kills", kKills);
  ::testing::Test::RecordProperty("killedInTransaction", caughtInTransaction);
}

}  // namespace
}  // namespace bc::test
