// Whether two paths name one file, whatever the names: the same name, a hard link, a symbolic
// link, another spelling of the path.
#pragma once

#include <filesystem>

namespace corvane {

// True when both paths name an existing file (through links) and it is the same one: the same
// device and inode, on Windows the same volume serial number and file index. False when either
// is missing or cannot be looked at.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace corvane
