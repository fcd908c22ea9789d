// EDF+ annotations: the texts an "EDF Annotations" signal carries in its data records. The
// converter does not carry them over; it counts them so that the user is told what is left
// behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "edf/edf_reader.h"
#include "util/error.h"

namespace corvane::edf {

// The annotations in one signal's bytes of one data record: its time-stamped annotation lists
// ("+onset[\x15duration]\x14text\x14...\x14\0"), counting every text that is not empty. The
// empty text of a record's time-keeping list is not an annotation; bytes after the last list
// (NUL padding) hold none.
std::size_t CountAnnotationTexts(std::string_view bytes);

// The annotations of every "EDF Annotations" signal of the EDF file at `path`, whose header
// ReadEDFHeader gave as `header`, over all its data records. 0 for a file without such a signal.
// error: the file cannot be read or ends before its declared data records (the message names
// the file and the byte where it ends).
Result<std::size_t> CountAnnotations(const std::filesystem::path& path, const EdfHeader& header);

// As above, reading the header first; 0 for a file that is not EDF.
Result<std::size_t> CountAnnotations(const std::filesystem::path& path);

}  // namespace corvane::edf
