#include "converter/pass.h"

namespace corvane::converter {

PassOutcome RunPass(FrontEnd& fe, const PassOptions& opts, std::filesystem::path*,
                    PassFailure* why) {
  if (fe.PickFiles().empty()) {
    if (opts.debug) fe.Print("no filenames");
    return PassOutcome::kEnded;
  }
  if (why) *why = PassFailure::kNoEdf;
  return PassOutcome::kNothingWritten;
}

void doall(FrontEnd& fe, const PassOptions& opts) {
  while (RunPass(fe, opts) != PassOutcome::kEnded) {
  }
}

std::expected<std::optional<UserInfo>, std::string> GetUserInfo(FrontEnd& fe, UserInfo uinfo,
                                                                const PassOptions&) {
  return fe.EditDetails(uinfo);
}

}  // namespace corvane::converter
