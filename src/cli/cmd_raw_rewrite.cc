// `corvane raw set-client FILE CODE NAME` and `corvane raw partial OLD NEW [START END]`. The
// exit status is the rewrite's result code (0 done); every other code comes with a message on
// standard error saying what happened and what to do next.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "raw/rewrite.h"
#include "util/file_kind.h"
#include "util/path_text.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;

// What the user can do about a failure code.
const char* Advice(int code) {
  // Codes that call for the same remedy share one text. The wording leans on Report printing the
  // detail lines first: "the channels named above" points at them.
  switch (code) {
    case raw::kRewriteCannotOpen:
      return "Check that the file exists and that you may read (and, for set-client, write) it.";
    case raw::kRewriteCannotReadHeader:
    case raw::kRewriteReadFailed:
      return "The disk or the file could not be read, and nothing was written; check the disk, "
             "or copy the recording to another disk, and try again.";
    case raw::kRewriteCannotDecodeHeader:
    case raw::kRewriteNotRawd:
    case raw::kRewriteBadVersion:
      return "Give a Corvane RAW recording (version 104, 106, 108 or 110).";
    case raw::kRewriteCannotWrite:
      return "Check that the destination folder exists, is writable and has free space.";
    case raw::kRewriteBadRange:
      return "Give START no greater than END.";
    case raw::kRewriteBlockUnreadable:
    case raw::kRewriteBlockEmpty:
    case raw::kRewriteNoRateDivisor:
      return "The copy was written, but the channels named above were left untrimmed; the "
             "source recording is damaged there.";
  }
  // Reached by any code without a case, kRewriteDone among them; for a failure the advice is then
  // an empty line.
  return "";
}

// Hands the code back unchanged, so callers return it directly as the exit status. With
// kRewriteDone it prints nothing, and any detail is dropped.
int Report(const char* command, int code, const std::string& detail) {
  if (code == raw::kRewriteDone) return 0;
  std::fprintf(stderr, "corvane raw %s: %s\n", command,
               std::string(raw::RewriteCodeText(code)).c_str());
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::fprintf(stderr, "%s\n", Advice(code));
  return code;
}

// Filled by CLI11 while it parses, and read later by the action.
struct SetClientArgs {
  std::string file, code, name;
};

struct PartialArgs {
  std::string old_path, new_path;
  // A 0 here may be the default or a typed 0, so whether a range was given is told by the options'
  // counts, not by these values.
  std::uint64_t start = 0, end = 0;
  bool force = false;
};

}  // namespace

void RegisterRawRewriteCommands(CLI::App& raw, Registry& reg) {
  // Parsing happens after this function has returned, and CLI11 writes into these fields by
  // reference. The copy of the pointer captured by the action keeps them alive until then.
  auto sc = std::make_shared<SetClientArgs>();
  CLI::App* set = raw.add_subcommand(
      "set-client", "Put a new client code and name into a recording's header, in place");
  set->add_option("FILE", sc->file, "RAW recording to change")->required();
  set->add_option("CODE", sc->code, "client code (at most 32 bytes are kept)")->required();
  set->add_option("NAME", sc->name, "client full name (at most 64 bytes are kept)")->required();
  reg.Add(set, [sc] {
    const auto done = raw::RewriteClient(PathFromUtf8(sc->file), sc->code, sc->name);
    if (!done) return Report("set-client", done.error().code, done.error().message);
    std::printf("%s: client set to \"%s\", \"%s\"\n", sc->file.c_str(), sc->code.c_str(),
                sc->name.c_str());
    return 0;
  });

  auto pa = std::make_shared<PartialArgs>();
  CLI::App* partial = raw.add_subcommand(
      "partial",
      "Copy a recording for the study pool (client \"STDYDATAPOOL\"), optionally trimmed to "
      "samples START..END of each channel");
  partial->add_option("OLD", pa->old_path, "source RAW recording")->required();
  partial->add_option("NEW", pa->new_path, "the copy to write")->required();
  // The option pointers are kept for their count(), which the callback and the action below both
  // need.
  CLI::Option* start =
      partial->add_option("START", pa->start, "first sample kept, from 0")->check(NotNegative());
  CLI::Option* end =
      partial->add_option("END", pa->end, "last sample kept, included")->check(NotNegative());
  partial->add_flag("--force", pa->force, "replace NEW when it exists");
  // CLI11 runs this as part of parsing, so a bad range ends as a command-line error and not as a
  // rewrite code.
  partial->callback([start, end, pa] {
    // The two are positional, so a single number goes to START: "partial a b 100" gives counts 1
    // and 0 and is refused.
    if (start->count() != end->count())
      throw CLI::ValidationError("START END", "give both START and END, or neither");
    // Equal values pass: 100 100 keeps the one sample 100, as END is included.
    if (start->count() > 0 && pa->start > pa->end)
      throw CLI::ValidationError("START END", "START " + std::to_string(pa->start) +
                                                  " is after END " + std::to_string(pa->end));
  });
  reg.Add(partial, [pa, start] {
    // Only a file is ever replaced, with --force or without.
    if (auto checked = CheckDestination(PathFromUtf8(pa->new_path), /*dangling_link_ok=*/true);
        !checked)
      return Report("partial", raw::kRewriteCannotWrite, checked.error().message);
    // With an error code passed, a failed lookup does not throw; it counts as "does not exist"
    // here, and the copy below still gets Existing::kKeep.
    std::error_code ec;
    // A dangling link counts as existing too.
    if (!pa->force && fs::exists(fs::symlink_status(PathFromUtf8(pa->new_path), ec))) {
      std::fprintf(stderr,
                   "corvane raw partial: %s already exists\nChoose another name for the copy, "
                   "or pass --force to replace it.\n",
                   pa->new_path.c_str());
      return raw::kRewriteCannotWrite;
    }
    // Stays empty when no range was given. That is what sets a full copy apart from a trim, since
    // pa->end is passed either way and is then 0.
    std::optional<std::uint64_t> first;
    if (start->count() > 0) first = pa->start;
    const auto notes =
        raw::CopyForStudyPool(PathFromUtf8(pa->new_path), PathFromUtf8(pa->old_path), first,
                              pa->end, pa->force ? Existing::kReplace : Existing::kKeep);
    if (!notes) return Report("partial", notes.error().code, notes.error().message);
    // A result can still carry a code other than kRewriteDone in `last`, for a copy with channels
    // left untrimmed. This line is then withheld, and Report prints the notes and returns that
    // code.
    if (notes->last == raw::kRewriteDone) std::printf("%s: written\n", pa->new_path.c_str());
    return Report("partial", notes->last, notes->lines);
  });
}

}  // namespace corvane::cli
