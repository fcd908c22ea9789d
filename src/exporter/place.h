// Putting the bytes of an exported file at their destination.
#pragma once

#include <expected>
#include <filesystem>

#include "exporter/export.h"
#include "util/coding.h"

namespace corvane::exporter {

// Puts `bytes` at `dest`: through a temporary file and a rename, never over an existing file
// unless `force`, and never over anything but a file.
std::expected<void, ExportFailure> Place(const std::filesystem::path& dest, const Bytes& bytes,
                                         bool force);

}  // namespace corvane::exporter
