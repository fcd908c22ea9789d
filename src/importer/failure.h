// Why a pass wrote nothing: one value that every stage of the pass returns and every front end
// presents. `message` says what happened, naming the file, the field and the byte offset where
// they matter; `hint` says what the user can do next. Failures that the front end words itself
// (the loop ended, the details were cancelled or refused, a destination kept) carry an empty
// message.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace corvane::importer {

// Front ends that turn a pass into an exit status (the command line) tell the kinds apart; the
// loop only needs to know when it ends.
enum class FailureKind {
  kEnded,           // the front end picked no file: the loop ends
  kNoEdf,           // none of the picked files is EDF
  kUnreadable,      // a picked file cannot be read, ends early or has nothing to convert
  kStartDate,       // the recording start cannot be read or computed from the first file
  kStore,           // the IMPORT client could not be provisioned
  kCancelled,       // the details were cancelled
  kNoFilename,      // cancelled after an empty destination was refused ("no filename")
  kBadDate,         // cancelled after an unreadable birthdate was refused ("bad date")
  kExists,          // cancelled after replacing an existing destination was declined
  kIsInput,         // the destination is one of the files read
  kWrongStructure,  // 0 or more than 4 channels ("wrong structure N")
  kSize,            // first channel empty or longer than 90 minutes (a channel longer than 90
                    // minutes without a window or a split, or a window that starts past its
                    // end, is refused from the headers, before any sample is read, with a
                    // message)
  kWrite,           // the recording could not be written, or the destination is not a file
  kChannel,         // a channel asked for matches no signal, or two
};

struct Failure {
  FailureKind kind = FailureKind::kEnded;
  std::string message;  // empty: the front end words the kind itself
  std::string hint;     // may be empty

  bool operator==(const Failure&) const = default;
};

// A failure of `kind` that the front end words itself.
inline Failure Silent(FailureKind kind) {
  return Failure{kind, {}, {}};
}

// One pass's outcome: the destination of the recording it wrote last, or why it wrote none.
using PassResult = std::expected<std::filesystem::path, Failure>;

}  // namespace corvane::importer
