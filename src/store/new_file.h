// Files that are created once and never replaced: the IMPORT client file and its stage file.
#pragma once

#include <filesystem>

#include "util/coding.h"
#include "util/error.h"

namespace corvane::store {

enum class NewFile { kCreated, kAlreadyThere };

// Writes `content` as the new file `dest`. The bytes go to a temporary file in the same folder
// first, which then takes the name `dest` only if nothing exists there (an existing file, a
// dangling link, or one that appears meanwhile, is left as it is: kAlreadyThere). A failure
// leaves no partial file and no temporary file; the error names `dest` and the reason.
Result<NewFile> WriteNewFile(const std::filesystem::path& dest, ByteSpan content);

}  // namespace corvane::store
