// Files that are created once and never replaced: the IMPORT client file and its stage file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "util/coding.h"

namespace corvane::store {

enum class NewFile { kCreated, kAlreadyThere };

// Writes `content` as the new file `dest`. The bytes go to a temporary file in the same folder
// first, which is then moved to `dest` only if nothing exists there (an existing file, or one
// that appears meanwhile, is left as it is: kAlreadyThere). A failure leaves no partial file
// and no temporary file; the error names `dest` and the reason.
std::expected<NewFile, std::string> WriteNewFile(const std::filesystem::path& dest,
                                                 ByteSpan content);

// Moves `from` to `to` unless `to` exists. kAlreadyThere leaves both files as they are.
std::expected<NewFile, std::string> RenameNoReplace(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

}  // namespace corvane::store
