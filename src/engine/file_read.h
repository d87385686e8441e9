// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole small input file (scene, prefab, scene table, pointer script) safely: only
// regular files, size checked before reading, and nothing that could block (a FIFO or device
// named by mistake or on purpose) is ever waited on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace bc {

// Reads `file` whole into `out`. On failure returns false and `why` says what is wrong with the
// file, without its name ("is a directory, not a file", "is larger than 16777216 bytes",
// "cannot open the file: No such file or directory").
bool readInputFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& out,
                   std::string& why);

// The same over a file already opened for reading (O_NONBLOCK), which it closes.
bool readOpenedFile(int fd, std::size_t maxBytes, std::string& out, std::string& why);
// Opens `name` inside the open folder `folder` for readOpenedFile, links not followed; -1 (errno
// set) when it cannot.
int openInFolder(int folder, const std::string& name);

// True unless `file` exists and, links followed, lies outside `folder`.
bool resolvesInside(const std::filesystem::path& file, const std::filesystem::path& folder);
// The same for `rel`, relative and without "..", below `folder`: a path of no links below the
// folder lies inside it whatever the folder's own path goes through, which takes a look at each
// part rather than resolving the folder's and the file's paths whole.
bool resolvesInsideBelow(const std::filesystem::path& folder, const std::filesystem::path& rel);
// The same against a folder already resolved (links followed); none when it could not be.
bool resolvesInsideResolved(const std::filesystem::path& file,
                            const std::optional<std::filesystem::path>& realFolder);
// `folder` with links followed, none when it cannot be resolved.
std::optional<std::filesystem::path> resolvedFolder(const std::filesystem::path& folder);

}  // namespace bc
