// The temporary files a writer leaves beside its destination while it works: their names, and
// the sweep that removes those of writers that died before finishing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// .NAME.corvane-PID-TOKEN-N.tmp: a leading dot, the destination's file name (its first 120
// bytes, cut between characters), the word corvane, the writing process's id, a token of 16
// hexadecimal digits drawn at random once per process, and a number that makes the name unique
// within that process. No file of a user's plausibly has such a name.
std::string TempFileName(std::string_view dest_name, std::uint64_t pid, std::uint64_t n);

// The process id in a name of the TempFileName pattern; nullopt for any other name.
std::optional<std::uint64_t> TempFileOwner(std::string_view name);

// The id of this process.
std::uint64_t CurrentProcessId();

// True when no process of that id runs on this machine.
bool ProcessGone(std::uint64_t pid);

// A temporary file is stale only when it has not been written for this long: a process id that
// looks gone may still belong to a writer of another machine or container sharing the folder.
inline constexpr std::chrono::minutes kStaleTempAge{10};

// Removes the regular files in `dir` whose names follow the TempFileName pattern, whose
// process is gone and which were last written more than kStaleTempAge ago. Best effort:
// anything that cannot be listed or removed is left alone. A file of any other name, a link,
// and a temporary file of a live process are never touched.
void SweepStaleTemps(const std::filesystem::path& dir);

}  // namespace corvane
