// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the stored settings of a data folder.
//
// The settings live in DIR/settings.sqlite: one table of (key text, value integer), a rollback
// journal (truncate mode) and synchronous=FULL, so a value is on disk when setInt returns and a
// process killed mid-write leaves the previous value readable. Every SQL statement binds its
// values. Reads are served from memory (loaded at open). Another game may share the folder: a
// raise (raiseInt) compares with the file inside its write transaction and learns the stored
// value; plain values are last-writer-wins.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/store.h"

namespace bc {

constexpr const char* kStoreFileName = "settings.sqlite";

// The store in `dir` (created with mode 0700 if missing; the file is 0600, and an existing one
// that others may read is narrowed to that). Problems are reported through `log`, one line each,
// and never stop play: the result is always a usable store.
//  - A damaged file (or anything that is not a file, or a file shorter than one page) where the
//    database should be is renamed to "settings.sqlite.damaged-<time>" (kept, never deleted);
//    play starts from defaults.
//  - A file the player may not read is not damaged: it is left alone and values are kept in
//    memory.
//  - A folder or file that cannot be written gives a store that keeps values in memory; the
//    first failed write logs, later ones are retried silently and catch up when writing works
//    again.
// `fileName` names another database of the same kind in the folder (the window's preferences).
std::unique_ptr<Store> openStore(const std::filesystem::path& dir,
                                 std::function<void(const std::string&)> log,
                                 const std::string& fileName = kStoreFileName);

}  // namespace bc
