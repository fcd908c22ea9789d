// Corvane's client store: finding it, provisioning the IMPORT client, and naming the next
// destination of an import. Every built-in path lies under a root, "C:/Corvane" unless the
// caller names another one.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/client_file.h"
#include "store/datecode.h"
#include "store/guid.h"
#include "util/error.h"

namespace corvane::store {

// Corvane's own root on Windows.
inline constexpr std::string_view kBuiltInRoot = "C:/Corvane";

// The root used when none is named: kBuiltInRoot on Windows; elsewhere, where "C:/Corvane"
// would be a relative folder, $XDG_DATA_HOME/corvane, or ~/.local/share/corvane when
// XDG_DATA_HOME is unset or empty (just "corvane" under the current folder when HOME is unset
// too). For --help texts and the default of ResolveRoot.
std::string BuiltInRoot();
// Under the root.
inline constexpr std::string_view kPathsFile = "/Preferences/Settings/paths.nin";
inline constexpr std::string_view kDefaultStore = "/clients";
// The entry of the paths file that names the store.
inline constexpr std::string_view kClientInfoEntry = "Client_info";
// Under the store.
inline constexpr std::string_view kImportFolder = "/IMPORT";
inline constexpr std::string_view kClientFile = "/IMPORT/client.";
inline constexpr std::string_view kSmrFolder = "/IMPORT/SMR";
inline constexpr std::string_view kStageFile = "/IMPORT/SMR/stages.5";
inline constexpr std::string_view kStageTemplate = "/eegdemo/smr/stages.5";

// --root when given and not empty, else CORVANE_ROOT when set and not empty, else
// BuiltInRoot().
std::string ResolveRoot(const std::optional<std::string>& cli_root);

// The client store named by the paths file under `root`: the text between the first and the
// second "=" of the first "Client_info" line (at most 100 characters from the entry name),
// stripped. The default store (root + "/clients") when there is no such file (or only a link
// to nothing), or when the entry is missing, holds no "=" or its value is empty. A file that
// is there but cannot be read (permission, a read error, a folder in its place, more than
// 16 MB) may name another store: the error, with code kPathsFileUnreadable, names the file and
// the cause.
inline constexpr int kPathsFileUnreadable = 10;
Result<std::string> FindStore(std::string_view root);

// `locate_Corvane` [product name]
// The SMR folder of the IMPORT client, after provisioning what is missing under the store
// FindStore names: the IMPORT folder (with parents), the client file (written whole through a
// temporary file, from `patient`'s bdate and bsex and a new compact GUID), the SMR folder and
// the stage file copied from the demonstration client. A client file or stage file that exists
// is never read or changed. Failures of the stage file are ignored. The error passes on
// FindStore's, or names the IMPORT folder that could not be created (then nothing is written),
// the client file that could not be written (then only the IMPORT folder exists: no partial
// client file, no SMR folder, no stage file), or the SMR folder that could not be created, with
// the cause.
Result<std::string> locate_Corvane(std::string_view root, const ClientPatient& patient);

// `next_import_name` [product name]
// The first free destination in `folder` for a recording started on `startdate`
// ("MM/DD/YYYY"): folder + "/IMPORT" + code (at least 4 digits) + counter (at least 3 digits,
// from 0) + ".raw". An empty `startdate` gives code 0. Nothing is created or reserved.
std::expected<std::string, MyError> next_import_name(std::string_view folder,
                                                     std::string_view startdate);

// First free destination in `folder` for an already computed date code.
std::string ImportNameForCode(std::string_view folder, std::int64_t code);

}  // namespace corvane::store
