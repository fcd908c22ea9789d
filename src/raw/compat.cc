/*
 * Maps the Result values of the library's functions to status integers for callers that expect
 * those. The wrappers pass their arguments on without checks of their own, so preconditions are
 * those of the wrapped functions. Most leave the mapping to CodeOf; rawcb and the success path of
 * MakeRawPartial do their own.
 */
#include "raw/compat.h"

#include <utility>

#include "util/error.h"

namespace corvane::raw {

ControlEntries rawcb(const std::filesystem::path& path, int why) {
  auto entries = ReadControlEntries(path, why);
  if (!entries) return {{}, kStatusFailed};
  return {std::move(*entries), kStatusOk};
}

int create_pseudo_file(const WriteTarget& fname, std::uint16_t rate,
                       std::vector<ChannelSamples>& data, std::string_view comment,
                       const std::vector<std::string>& sites, std::span<const double> sf,
                       const ClientRecord& user, std::string* error) {
  return CodeOf(WriteRecording(fname, rate, data, comment, sites, sf, user), error);
}

int create_pseudo_file(const WriteTarget& fname, std::uint16_t rate,
                       std::vector<std::vector<double>>& data, std::string_view comment,
                       const std::vector<std::string>& sites, const ClientRecord& user,
                       std::string* error) {
  return CodeOf(WriteRecordingOfValues(fname, rate, data, comment, sites, user), error);
}

int writeheader(const std::filesystem::path& filename, std::string_view id,
                std::string_view fullname, std::string* error) {
  return CodeOf(RewriteClient(filename, id, fullname), error);
}

int MakeRawPartial(const std::filesystem::path& newpath, const std::filesystem::path& oldpath,
                   std::optional<std::uint64_t> start_sample, std::uint64_t end_sample,
                   std::string* error, Existing existing) {
  // Success carries data here, the notes, so only a failure goes through CodeOf.
  Result<StudyPoolNotes> notes =
      CopyForStudyPool(newpath, oldpath, start_sample, end_sample, existing);
  if (!notes) return CodeOf(notes, error);
  // Written on success too, so text in *error does not by itself mean failure, and a code other
  // than kRewriteDone can come with a copy that was written.
  if (error != nullptr) *error = std::move(notes->lines);
  return notes->last;
}

}  // namespace corvane::raw
