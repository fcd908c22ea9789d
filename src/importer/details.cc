#include "importer/details.h"

#include <string>
#include <utility>

#include "importer/form_fields.h"
#include "store/store.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::importer {

namespace {

void StripFormFields(UserInfo& u) {
  for (const FormField& f : kFormFields) u.*f.field = std::string(Strip(u.*f.field));
}

// The destination the form proposes in the SMR folder `folder`: the first free name for the
// start date, or for today when the start date cannot form a name (the user is told why).
std::string Destination(FrontEnd& fe, const std::string& folder, const UserInfo& uinfo,
                        ProposedName* proposed) {
  ProposedName p{.folder = folder};
  auto reformatted = store::reformat_date(uinfo.startdate);
  std::expected<std::int64_t, store::MyError> code =
      reformatted ? store::datecode(*reformatted) : std::unexpected(reformatted.error());
  if (code) {
    p.code = *code;
  } else {
    fe.ReportWarning("The recording's start date \"" + uinfo.startdate +
                     "\" cannot name the destination (" + code.error().message +
                     ": names cover the years 2003 to 2039), so the destination is named with "
                     "today's date. The recording keeps its own start date.");
    p.code = store::TodayDateCode();
  }
  p.name = store::ImportNameForCode(folder, p.code);
  if (proposed != nullptr) *proposed = p;
  return p.name;
}

}  // namespace

Result<std::optional<UserInfo>> ObtainDetails(FrontEnd& fe, UserInfo uinfo, const PassOptions& opts,
                                              ProposedName* proposed) {
  if (proposed != nullptr) *proposed = ProposedName{};
  std::string dest;
  if (opts.out) {
    // A destination given up front needs no store: none is located or created.
    dest = PathToUtf8(*opts.out);
    if (opts.debug) fe.Print(dest);
  } else {
    auto folder = store::locate_Corvane(opts.root, store::ClientPatient{uinfo.bdate, uinfo.bsex});
    if (!folder) return std::unexpected(std::move(folder.error()));
    dest = Destination(fe, *folder, uinfo, proposed);
    if (opts.debug) fe.Print(*folder + " " + dest);
  }

  uinfo.filename = dest;
  uinfo.ucode = "IMPORT";
  uinfo.uname = "IMPORT";
  uinfo.comment = uinfo.startdate + " " + uinfo.starttime;
  StripFormFields(uinfo);

  std::optional<UserInfo> edited = fe.EditDetails(uinfo);
  if (!edited) return std::optional<UserInfo>();
  // Only the six form fields come back from the form.
  for (const FormField& f : kFormFields) uinfo.*f.field = std::move((*edited).*f.field);
  StripFormFields(uinfo);
  return std::optional<UserInfo>(std::move(uinfo));
}

Result<std::filesystem::path> NextDestination(FrontEnd& fe, const UserInfo& uinfo,
                                              const PassOptions& opts) {
  if (opts.out) {
    return Fail(
        "a split writes several recordings, each under the next free name in the "
        "store, so it cannot take one destination (" +
        PathToUtf8(*opts.out) + ")");
  }
  auto folder = store::locate_Corvane(opts.root, store::ClientPatient{uinfo.bdate, uinfo.bsex});
  if (!folder) return std::unexpected(std::move(folder.error()));
  return PathFromUtf8(Destination(fe, *folder, uinfo, nullptr));
}

}  // namespace corvane::importer
