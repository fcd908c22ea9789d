// The RAW library's entry points with pinned names and integer results: kept for the callers
// that rely on those names and results, each a thin wrapper over the library's own functions,
// which report failure through a Result. New code calls those: ReadControlEntries,
// WriteRecording and WriteRecordingOfValues, RewriteClient and CopyForStudyPool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raw/events.h"
#include "raw/rewrite.h"
#include "raw/writer.h"
#include "util/file.h"

namespace corvane::raw {

// The pair rawcb returns: the entries and a status.
struct ControlEntries {
  std::vector<ControlEntry> entries;  // empty when status is kStatusFailed
  int status = kStatusOk;
};

// `rawcb` [product name]
// ReadControlEntries as the pair: its entries with kStatusOk, or none with kStatusFailed.
ControlEntries rawcb(const std::filesystem::path& path, int why);

// `create_pseudo_file` [product name]
// WriteRecording's result as 0 or its failure code, the reason in *error when given.
int create_pseudo_file(const WriteTarget& fname, std::uint16_t rate,
                       std::vector<ChannelSamples>& data, std::string_view comment,
                       const std::vector<std::string>& sites, std::span<const double> sf,
                       const ClientRecord& user, std::string* error = nullptr);

// `create_pseudo_file` [product name]
// WriteRecordingOfValues's result as 0 or its failure code, the reason in *error when given.
int create_pseudo_file(const WriteTarget& fname, std::uint16_t rate,
                       std::vector<std::vector<double>>& data, std::string_view comment,
                       const std::vector<std::string>& sites, const ClientRecord& user,
                       std::string* error = nullptr);

// `writeheader` [product name]
// RewriteClient's result as kRewriteDone or its failure code; on failure *error (when given)
// names the file and the reason.
int writeheader(const std::filesystem::path& filename, std::string_view id,
                std::string_view fullname, std::string* error = nullptr);

// `MakeRawPartial` [product name]
// CopyForStudyPool's result as one code: its failure code, or for a copy that was written the
// code of the last channel left untrimmed (kRewriteDone when none was). *error (when given)
// receives the failure's message, or the copy's notes, one line per channel left untrimmed.
int MakeRawPartial(const std::filesystem::path& newpath, const std::filesystem::path& oldpath,
                   std::optional<std::uint64_t> start_sample = std::nullopt,
                   std::uint64_t end_sample = 0, std::string* error = nullptr,
                   Existing existing = Existing::kReplace);

}  // namespace corvane::raw
