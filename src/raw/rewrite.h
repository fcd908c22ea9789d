// The rewrites of a RAW recording that leave its data where it is: a new client in the main
// header (RewriteClient), and a copy for the study pool, optionally trimmed to a range of
// samples by moving each channel's first data block header (CopyForStudyPool). raw/compat.h
// holds their entry points with integer results, `writeheader` and `MakeRawPartial`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/file.h"

namespace corvane::raw {

// Result codes shared by both operations: the Error's `code` of a failure, and the codes of
// the notes of a study-pool copy.
inline constexpr int kRewriteDone = 0;
inline constexpr int kRewriteCannotOpen = 1;          // the file cannot be opened
inline constexpr int kRewriteCannotReadHeader = 2;    // the main header cannot be read
inline constexpr int kRewriteCannotDecodeHeader = 3;  // shorter than a main header (270 bytes)
inline constexpr int kRewriteNotRawd = 4;             // the file type is not "RAWD"
inline constexpr int kRewriteBadVersion = 5;          // the version is not in VALIDFORMATS
inline constexpr int kRewriteCannotWrite = 6;         // the rewrite or the copy cannot be written
inline constexpr int kRewriteBadRange = 7;            // start_sample after end_sample
inline constexpr int kRewriteReadFailed = 8;  // a read of the source failed (after its header)
// Per channel in CopyForStudyPool; these do not stop the operation: they are its notes.
inline constexpr int kRewriteBlockUnreadable = 10;  // a channel or first block header is short
inline constexpr int kRewriteBlockEmpty = 11;       // a channel's first data block has size 0
inline constexpr int kRewriteNoRateDivisor = 12;    // a channel's rate divisor is 0

// The client code stamped on study-pool copies.
inline constexpr std::string_view kStudyPoolCode = "STDYDATAPOOL";
// How many characters of the source path a study-pool copy keeps as its client name.
inline constexpr std::size_t kSourcePathChars = 60;

// A short description of a result code, for messages.
std::string_view RewriteCodeText(int code);

// Puts `id` and `fullname` (UTF-8, stored as Latin-1, cut to 32 and 64 bytes, NUL-padded) into
// the client code and name of the recording at `filename`, in place. Only bytes 14..109
// change, and they are flushed to the disk before it returns (a failed flush is
// kRewriteCannotWrite; a failed close after it is no failure). error: one of the result codes
// above, the message naming the file and the reason.
Result<void> RewriteClient(const std::filesystem::path& filename, std::string_view id,
                           std::string_view fullname);

// What a study-pool copy that was written has to tell: the code of the last channel left
// untrimmed (kRewriteDone when none was), and one line per such channel, naming the file, the
// channel and the byte offset.
struct StudyPoolNotes {
  int last = kRewriteDone;
  std::string lines;
};

// Copies `oldpath` to `newpath` (replacing it unless `existing` says to keep it: then a
// destination that exists, or appears meanwhile, fails with kRewriteCannotWrite), with client code
// "STDYDATAPOOL" and, as client name, the last 60 characters of `oldpath` as given. With
// `start_sample`, each channel's first data block is trimmed to samples start_sample..end_sample
// (from 0, both included, in the recording's clock; a channel with rate divisor d keeps its own
// samples start/d onward): its header moves forward over the samples before the range and states
// the new size. A range reaching past a channel's first block (or the end of the file) is cut to
// the block's last sample, so a trimmed block never claims bytes that are not its own. Each
// channel's headers are read as they stand in the source.
//
// The copy is built whole in a temporary file next to `newpath` and renamed into place only
// when complete, so a failure leaves `newpath` as it was and no partial file. A read of the
// source that fails (an I/O error, not the end of the file) stops the copy: kRewriteReadFailed,
// or kRewriteCannotReadHeader for the main header, with the system's reason. `newpath` naming
// the source itself is refused (kRewriteCannotWrite). error: one of the result codes above, the
// message naming the file and the reason; a copy written with channels left untrimmed is no
// failure, its notes say which.
Result<StudyPoolNotes> CopyForStudyPool(const std::filesystem::path& newpath,
                                        const std::filesystem::path& oldpath,
                                        std::optional<std::uint64_t> start_sample = std::nullopt,
                                        std::uint64_t end_sample = 0,
                                        Existing existing = Existing::kReplace);

}  // namespace corvane::raw
