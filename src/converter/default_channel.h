#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "edf/edf_reader.h"
#include "util/error.h"

namespace corvane::converter {

// The signal a file gives when no channel is chosen: its first signal that is not an
// "EDF Annotations" one. The first file always gives it; a further file only when that
// signal's label is not empty. A file without signals gives none (nullopt).
// error: every signal of `file` is an annotation signal (the message names the file).
Result<std::optional<std::size_t>> DefaultSignal(const std::filesystem::path& file,
                                                 const edf::EdfHeader& h, bool first_file);

}  // namespace corvane::converter
