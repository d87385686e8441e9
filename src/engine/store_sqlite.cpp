// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/store_sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <utility>

namespace bc {

namespace fs = std::filesystem;
using Log = std::function<void(const std::string&)>;

namespace {

// How an open failed: damaged files are moved aside, anything else leaves the file alone.
enum class OpenFault { None, Damaged, Busy, Unwritable };

// SQLite's smallest page: every database that holds anything is at least this long.
constexpr std::uintmax_t kMinPageBytes = 512;

// A file we may not read (permissions, not damage) is the player's to sort out: it is left alone.
// One that is readable but wider than private is narrowed to its owner, as a new one would be.
bool readableAndPrivate(const fs::path& file, std::string& why) {
  for (const fs::path& f : {file, fs::path(file.string() + "-journal")}) {
    int fd = ::open(f.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      why = f.string() + " cannot be read: " + std::strerror(errno) + "; it is left as it is";
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 &&
        st.st_uid == ::geteuid())
      (void)::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
  }
  return true;
}

std::string sqliteWhy(sqlite3* db, int rc) {
  std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return why.empty() ? sqlite3_errstr(rc) : why;
}

OpenFault classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
      return OpenFault::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return OpenFault::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // schema that is not ours
      return OpenFault::Damaged;
    default:
      return OpenFault::Unwritable;  // I/O errors, full disk, read-only media
  }
}

// Missing folders are made 0700: progress is nobody else's business.
bool makeFolder(const fs::path& dir, std::string& why) {
  fs::path built;
  for (const fs::path& part : dir) {
    built /= part;
    if (part.empty() || part == built.root_path()) continue;
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      why = "cannot create " + built.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    why = dir.string() + " is not a folder";
    return false;
  }
  return true;
}

// A new directory entry only survives a power cut once its folder is synced.
void syncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string stamp() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Renames the damaged file (and its journal, which belongs to it) to a free name beside it.
bool moveAside(const fs::path& file, fs::path& aside, std::string& why) {
  std::error_code ec;
  std::string base = file.string() + ".damaged-" + stamp();
  aside = base;
  for (int n = 2; fs::symlink_status(aside, ec).type() != fs::file_type::not_found; ++n) {
    if (n > 1000) {
      why = "no free name to move it aside";
      return false;
    }
    aside = base + "-" + std::to_string(n);
  }
  fs::rename(file, aside, ec);
  if (ec) {
    why = "cannot move it aside: " + ec.message();
    return false;
  }
  // An empty journal (left by truncate mode) holds nothing worth keeping.
  fs::path journal = file.string() + "-journal";
  if (fs::exists(journal, ec) &&
      !(fs::is_regular_file(journal, ec) && fs::file_size(journal, ec) == 0))
    fs::rename(journal, aside.string() + "-journal", ec);
  else
    fs::remove(journal, ec);
  syncFolder(file.parent_path());
  return true;
}

class SqliteStore final : public Store {
 public:
  SqliteStore(fs::path file, Log log) : file_(std::move(file)), log_(std::move(log)) {}
  ~SqliteStore() override { close(); }

  // Opens and checks the database; on failure `why` says what went wrong.
  OpenFault open(std::string& why) {
    std::error_code ec;
    bool existed = fs::exists(file_, ec);
    if (existed) {
      // SQLite takes a file shorter than one page for a new database and writes over it.
      auto bytes = fs::file_size(file_, ec);
      if (!ec && bytes > 0 && bytes < kMinPageBytes) {
        why = "the file is " + std::to_string(bytes) + " bytes, shorter than one page";
        return OpenFault::Damaged;
      }
    } else {
      // Made here so that it is private from the start; SQLite gives its journal the same mode.
      int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    int rc =
        sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc, why, existed);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // Truncate mode is a rollback journal whose commit is itself synced (the journal is
    // truncated and fsynced), so FULL is enough to make a commit survive a power cut.
    rc = exec("PRAGMA journal_mode=TRUNCATE");
    if (rc == SQLITE_OK) rc = exec("PRAGMA synchronous=FULL");
    if (rc == SQLITE_OK) rc = integrityCheck(why);
    if (rc == SQLITE_OK) rc = sizeCheck(why);
    if (rc != SQLITE_OK) return fail(rc, why, existed);
    rc = exec(
        "CREATE TABLE IF NOT EXISTS settings("
        "key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)");
    bool readOnly = (rc & 0xff) == SQLITE_READONLY;
    if (rc != SQLITE_OK && !readOnly) return fail(rc, why, existed);
    rc = load();
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v3(db_,
                              "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                              -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v3(db_,
                              "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value "
                              "WHERE value < excluded.value OR typeof(value) != 'integer'",
                              -1, SQLITE_PREPARE_PERSISTENT, &raise_, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v3(db_, "SELECT value FROM settings WHERE key = ?1", -1,
                              SQLITE_PREPARE_PERSISTENT, &select_, nullptr);
    if (rc != SQLITE_OK) return fail(rc, why, existed);
    if (!existed) syncFolder(file_.parent_path());
    return OpenFault::None;
  }

  int getInt(std::string_view key, int fallback) override {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
  }

  void setInt(std::string_view key, int value) override {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_.insert_or_assign(std::string(key), value);
    dirty_.insert_or_assign(std::string(key), false);
    flush();
  }

  bool raiseInt(std::string_view key, int value) override {
    auto it = values_.find(key);
    if (it != values_.end() && it->second >= value) return false;
    values_.insert_or_assign(std::string(key), value);
    // A plain value waiting to be written stays plain, now with the higher value.
    dirty_.try_emplace(std::string(key), true);
    flush();
    return keptByFile_.find(key) == keptByFile_.end();
  }

  bool has(std::string_view key) override { return values_.find(key) != values_.end(); }

  std::vector<std::pair<std::string, int>> all() override {
    return {values_.begin(), values_.end()};
  }

  bool unsaved() const override { return !dirty_.empty(); }

 private:
  int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  OpenFault fail(int rc, std::string& why, bool existed) {
    if (why.empty()) {
      why = sqliteWhy(db_, rc);
      if (int err = db_ ? sqlite3_system_errno(db_) : 0)
        why += std::string(": ") + std::strerror(err);
    }
    close();
    OpenFault f = classify(rc);
    // A file we could not even create is the folder's fault, not the file's.
    if (f == OpenFault::Damaged && !existed) f = OpenFault::Unwritable;
    return f;
  }

  // The full check, not quick_check: a key altered in the table but not in its index passes
  // quick_check, and the next write would then land on the wrong key. The file is a few pages.
  int integrityCheck(std::string& why) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check(1)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        const char* r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (r && std::strcmp(r, "ok") == 0) {
          rc = SQLITE_OK;
        } else {
          why = std::string("integrity check: ") + (r ? r : "no answer");
          rc = SQLITE_CORRUPT;
        }
      } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
      }
    }
    if (rc != SQLITE_OK && why.empty()) why = sqliteWhy(db_, rc);
    sqlite3_finalize(st);
    return rc;
  }

  // The check reads what is there; a file cut short of its own page count is damaged too.
  int sizeCheck(std::string& why) {
    sqlite3_int64 pages = pragmaInt("PRAGMA page_count"), pageSize = pragmaInt("PRAGMA page_size");
    if (pages < 0 || pageSize < 0) {
      why = sqliteWhy(db_, SQLITE_CORRUPT);
      return SQLITE_CORRUPT;
    }
    std::error_code ec;
    auto bytes = fs::file_size(file_, ec);
    if (ec || static_cast<sqlite3_int64>(bytes) < pages * pageSize) {
      why = "the file is shorter than its " + std::to_string(pages) + " pages";
      return SQLITE_CORRUPT;
    }
    return SQLITE_OK;
  }

  sqlite3_int64 pragmaInt(const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_int64 v = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }

  int load() {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &st, nullptr);
    std::string notIntegers;
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      int n = sqlite3_column_bytes(st, 0);
      if (!k) continue;
      std::string key(k, static_cast<std::size_t>(n));
      // Another program may have stored text or a fraction here. Read as 0 it would lock every
      // level; as a missing key the game falls back to its default.
      if (sqlite3_column_type(st, 1) != SQLITE_INTEGER) {
        notIntegers += (notIntegers.empty() ? "\"" : ", \"") + key + "\"";
        rc = SQLITE_OK;
        continue;
      }
      sqlite3_int64 v = sqlite3_column_int64(st, 1);
      int clamped = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
      values_.insert_or_assign(std::move(key), clamped);
      rc = SQLITE_OK;
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_finalize(st);
    if (!notIntegers.empty() && log_)
      log_(file_.string() +
           ": stored values that are not integers are taken as missing: " + notIntegers);
    return rc;
  }

  // Writes every value not yet on disk in one transaction; what fails stays queued. A raise only
  // lands where the file holds less, and memory then takes the file's value.
  void flush() {
    keptByFile_.clear();
    if (!db_ || dirty_.empty()) return;
    int rc = exec("BEGIN IMMEDIATE");
    std::vector<std::pair<std::string, int>> stored;
    for (auto k = dirty_.begin(); rc == SQLITE_OK && k != dirty_.end(); ++k) {
      sqlite3_stmt* st = k->second ? raise_ : upsert_;
      int value = values_.find(k->first)->second;
      sqlite3_bind_text(st, 1, k->first.data(), static_cast<int>(k->first.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, value);
      rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
      sqlite3_reset(st);
      if (rc != SQLITE_OK || !k->second) continue;
      if (sqlite3_changes(db_) == 0) {
        sqlite3_bind_text(select_, 1, k->first.data(), static_cast<int>(k->first.size()),
                          SQLITE_TRANSIENT);
        rc = sqlite3_step(select_);
        if (rc == SQLITE_ROW) {
          sqlite3_int64 v = sqlite3_column_int64(select_, 0);
          stored.emplace_back(k->first, v > INT_MAX   ? INT_MAX
                                        : v < INT_MIN ? INT_MIN
                                                      : static_cast<int>(v));
          rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
          rc = SQLITE_OK;
        }
        sqlite3_reset(select_);
      }
    }
    if (rc == SQLITE_OK) rc = exec("COMMIT");
    if (rc == SQLITE_OK) {
      dirty_.clear();
      for (auto& [key, v] : stored) {
        values_.insert_or_assign(key, v);
        keptByFile_.insert(key);
      }
      return;
    }
    std::string why = sqliteWhy(db_, rc);
    if (int err = sqlite3_system_errno(db_)) why += std::string(": ") + std::strerror(err);
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    if (!writeFailureLogged_) {
      writeFailureLogged_ = true;
      log_("stored settings cannot be written to " + file_.string() + " (" + why +
           "); progress is kept until the game closes");
    }
  }

  void close() {
    for (sqlite3_stmt** st : {&upsert_, &raise_, &select_}) {
      sqlite3_finalize(*st);
      *st = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  fs::path file_;
  Log log_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* raise_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  std::map<std::string, int, std::less<>> values_;
  std::map<std::string, bool, std::less<>> dirty_;  // key -> written as a raise
  std::set<std::string, std::less<>> keptByFile_;   // raises the file already held, last flush
  bool writeFailureLogged_ = false;
};

// Kept in memory only, because the folder or file cannot hold them (already logged).
class UnkeptStore final : public Store {
 public:
  int getInt(std::string_view key, int fallback) override { return mem_.getInt(key, fallback); }
  void setInt(std::string_view key, int value) override {
    if (mem_.has(key) && mem_.getInt(key, value) == value) return;
    mem_.setInt(key, value);
    unsaved_ = true;
  }
  bool raiseInt(std::string_view key, int value) override {
    return mem_.raiseInt(key, value) && (unsaved_ = true);
  }
  bool has(std::string_view key) override { return mem_.has(key); }
  std::vector<std::pair<std::string, int>> all() override { return mem_.all(); }
  bool unsaved() const override { return unsaved_; }

 private:
  MemoryStore mem_;
  bool unsaved_ = false;
};

}  // namespace

std::unique_ptr<Store> openStore(const fs::path& dir, Log log, const std::string& fileName) {
  if (!log) log = [](const std::string&) {};
  auto memoryOnly = [&](const std::string& why) -> std::unique_ptr<Store> {
    log("stored settings cannot be kept in " + dir.string() + " (" + why +
        "); progress is kept until the game closes");
    return std::make_unique<UnkeptStore>();
  };

  std::string why;
  if (!makeFolder(dir, why)) return memoryOnly(why);
  fs::path file = dir / fileName;

  std::error_code ec;
  auto type = fs::symlink_status(file, ec).type();
  if (type == fs::file_type::none)
    return memoryOnly(file.string() + " cannot be looked at: " + ec.message() +
                      "; it is left as it is");
  bool notAFile = type != fs::file_type::not_found && type != fs::file_type::regular &&
                  type != fs::file_type::symlink;
  if (!notAFile) {
    if (!readableAndPrivate(file, why)) return memoryOnly(why);
    auto store = std::make_unique<SqliteStore>(file, log);
    OpenFault f = store->open(why);
    if (f == OpenFault::None) return store;
    if (f != OpenFault::Damaged) return memoryOnly(why);
  } else {
    why = "not a regular file";
  }

  // Damaged: keep the old file for whoever wants to rescue it, start afresh.
  fs::path aside;
  std::string moveWhy;
  if (!moveAside(file, aside, moveWhy))
    return memoryOnly(file.string() + " is damaged (" + why + ") and " + moveWhy);
  auto fresh = std::make_unique<SqliteStore>(file, log);
  std::string freshWhy;
  if (fresh->open(freshWhy) != OpenFault::None)
    return memoryOnly(file.string() + " was damaged (" + why + "), kept as " + aside.string() +
                      ", and a new one cannot be made: " + freshWhy);
  log("stored settings " + file.string() + " were damaged (" + why + "); kept as " +
      aside.string() + ", starting from defaults");
  return fresh;
}

}  // namespace bc
