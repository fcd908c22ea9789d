#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "importer/details.h"
#include "importer/stages.h"
#include "raw/dates.h"
#include "store/store.h"
#include "util/file_identity.h"
#include "util/file_kind.h"
#include "util/path_text.h"

namespace corvane::importer {

namespace {

constexpr char kOtherDestination[] =
    "Choose another destination for the recording, then convert again.";

// Why `dest` must not be written: it is one of the files read (a hard link or a symbolic link
// to one included), or something other than a file. A dangling link passes here; it counts as
// an existing destination.
std::optional<Failure> RefuseDestination(const std::filesystem::path& dest,
                                         const std::vector<std::filesystem::path>& files) {
  for (const std::filesystem::path& file : files) {
    if (!SameFile(dest, file)) continue;
    return Failure{FailureKind::kIsInput,
                   Quoted(dest) + " is the EDF file " + Quoted(file) +
                       " being converted; it was left unchanged.",
                   kOtherDestination};
  }
  if (auto checked = CheckDestination(dest, /*dangling_link_ok=*/true); !checked)
    return Failure{FailureKind::kWrite, checked.error().message, kOtherDestination};
  return std::nullopt;
}

// What becomes of details the user confirmed: accepted, or refused with this kind and the form
// shown again.
using Verdict = std::optional<FailureKind>;

// The birthdate of `c.uinfo` as a day number, 0 when empty; refused (kBadDate) when unreadable.
Verdict CheckBirthdate(FrontEnd& fe, const PassOptions& opts, Confirmed& c) {
  c.birth_day = 0;
  if (c.uinfo.ubdate.empty()) return std::nullopt;
  c.birth_day = raw::rawdateofbirth(c.uinfo.ubdate);
  if (c.birth_day != 0) return std::nullopt;
  if (opts.debug) fe.Print("bad date");
  fe.DetailsRefused(FailureKind::kBadDate, c.uinfo);
  return FailureKind::kBadDate;
}

// Checks the details just confirmed in `c.uinfo` and names the destination: refused for an
// empty destination, an unreadable birthdate or a declined replacement; a failure ends the pass.
std::expected<Verdict, Failure> CheckConfirmed(FrontEnd& fe, const PassOptions& opts,
                                               const std::vector<std::filesystem::path>& files,
                                               Confirmed& c) {
  if (c.uinfo.filename.empty()) {
    if (opts.debug) fe.Print("no filename");
    fe.DetailsRefused(FailureKind::kNoFilename, c.uinfo);
    return FailureKind::kNoFilename;
  }
  if (const Verdict refused = CheckBirthdate(fe, opts, c)) return refused;
  // The store name the form proposed may have been taken by another import since: then the
  // first free one now (the write moves on again if it is taken meanwhile).
  const bool store_named = !opts.out && c.uinfo.filename == c.proposed.name;
  if (store_named)
    c.uinfo.filename = c.proposed.name =
        store::ImportNameForCode(c.proposed.folder, c.proposed.code);
  c.dest = PathFromUtf8(c.uinfo.filename);
  if (auto refused = RefuseDestination(c.dest, files)) return std::unexpected(*refused);
  // A store name is never asked about nor replaced: another import may take it between here
  // and the write, which then moves on to the next free one. A dangling link counts as
  // existing too.
  c.replace = opts.force && !store_named;
  std::error_code ec;
  if (!store_named && !opts.force &&
      std::filesystem::exists(std::filesystem::symlink_status(c.dest, ec))) {
    if (!fe.ConfirmOverwrite(c.dest)) return FailureKind::kExists;
    c.replace = true;
  }
  return std::nullopt;
}

}  // namespace

Failure StoreFailure(const Error& error, const std::string& root) {
  if (error.code == store::kPathsFileUnreadable) {
    return {FailureKind::kStore, error.message,
            "Make " + root + std::string(store::kPathsFile) +
                " readable (its permissions, the disk it is on), or choose another Corvane "
                "folder (the --root folder or CORVANE_ROOT), then convert again."};
  }
  return {FailureKind::kStore, error.message,
          "Check that the Corvane client folder can be created there (permissions, free space, "
          "the --root folder or CORVANE_ROOT), then convert again."};
}

std::expected<StartAt, Failure> RecordingStart(const std::filesystem::path& first_file,
                                               const UserInfo& info) {
  const auto start = raw::rawdatetime(info.startdate + " " + info.starttime);
  if (start) return *start;
  return std::unexpected(Failure{FailureKind::kStartDate,
                                 Quoted(first_file) + ": the recording start (date \"" +
                                     info.startdate + "\", time \"" + info.starttime +
                                     "\", from the header's StartDate and StartTime) cannot be "
                                     "read.",
                                 kStartAdvice});
}

std::expected<Confirmed, Failure> ConfirmDetails(FrontEnd& fe, const PassOptions& opts,
                                                 const std::vector<std::filesystem::path>& files,
                                                 UserInfo uinfo, StartAt start) {
  Confirmed c{.uinfo = std::move(uinfo), .replace = opts.force, .start = start};
  FailureKind refused = FailureKind::kCancelled;
  for (;;) {
    auto got = ObtainDetails(fe, c.uinfo, opts, &c.proposed);
    if (!got) return std::unexpected(StoreFailure(got.error(), opts.root));
    if (!*got) {
      if (opts.debug) fe.Print("abort userinfo");
      break;
    }
    c.uinfo = **std::move(got);
    auto verdict = CheckConfirmed(fe, opts, files, c);
    if (!verdict) return std::unexpected(verdict.error());
    if (!*verdict) return c;
    refused = **verdict;
  }
  if (opts.debug) fe.Print("no uinfo");
  return std::unexpected(Silent(refused));
}

std::expected<void, Failure> MoveToWindow(FrontEnd& fe, const PassOptions& opts,
                                          const std::filesystem::path& first_file,
                                          const UserInfo& moved, const std::string& default_comment,
                                          Confirmed& c) {
  UserInfo& u = c.uinfo;
  if (moved.startdate == u.startdate && moved.starttime == u.starttime) return {};
  if (u.comment == default_comment) u.comment = moved.startdate + " " + moved.starttime;
  if (!opts.out && u.filename == c.proposed.name && moved.startdate != u.startdate) {
    UserInfo at_start = u;
    at_start.startdate = moved.startdate;
    auto next = NextDestination(fe, at_start, opts);
    if (!next) return std::unexpected(StoreFailure(next.error(), opts.root));
    u.filename = PathToUtf8(*next);
    c.dest = *next;
    c.proposed = ProposedName{};
  }
  u.startdate = moved.startdate;
  u.starttime = moved.starttime;
  const auto start = raw::rawdatetime(u.startdate + " " + u.starttime);
  if (!start) {
    return std::unexpected(
        Failure{FailureKind::kStartDate,
                Quoted(first_file) + ": the start of the window cannot be computed.",
                "Set Start to a time within the recording, then convert again."});
  }
  c.start = *start;
  return {};
}

}  // namespace corvane::importer
