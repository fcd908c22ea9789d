// Putting the bytes of an exported file at their destination, as they are made: through a
// temporary file and a rename, never over an existing file unless `force`, and never over
// anything but a file.
#pragma once

#include <expected>
#include <filesystem>

#include "exporter/export.h"
#include "util/coding.h"
#include "util/file.h"

namespace corvane::exporter {

// The temporary file of `dest`, to Append to; a failure names what stands in the way.
std::expected<AtomicFileWriter, ExportFailure> OpenPlace(const std::filesystem::path& dest,
                                                         bool force);

// Appends `bytes` to the temporary file.
std::expected<void, ExportFailure> AppendToPlace(AtomicFileWriter& writer, ByteSpan bytes);

// Moves the temporary file to `dest`; without `force`, a file that appeared there meanwhile
// stays and the export fails with kExists.
std::expected<void, ExportFailure> ClosePlace(AtomicFileWriter& writer,
                                              const std::filesystem::path& dest);

}  // namespace corvane::exporter
