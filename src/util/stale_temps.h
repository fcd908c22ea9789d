// The temporary files a writer leaves beside its destination while it works: their names, and
// the sweep that removes those of writers that died before finishing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// NAME.tmpPID-N: the destination's file name, the writing process's id and a number that makes
// the name unique within that process.
std::string TempFileName(std::string_view dest_name, std::uint64_t pid, std::uint64_t n);

// The process id in a name of the TempFileName pattern; nullopt for any other name.
std::optional<std::uint64_t> TempFileOwner(std::string_view name);

// The id of this process.
std::uint64_t CurrentProcessId();

// True when no process of that id runs on this machine.
bool ProcessGone(std::uint64_t pid);

// Removes the regular files in `dir` whose names follow the TempFileName pattern and whose
// process is gone. Best effort: anything that cannot be listed or removed is left alone. A
// temporary file of a live process is never touched.
void SweepStaleTemps(const std::filesystem::path& dir);

}  // namespace corvane
