#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "importer/details.h"
#include "importer/stages.h"
#include "raw/dates.h"
#include "raw/layout.h"
#include "raw/writer.h"
#include "store/store.h"
#include "util/file.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::importer {

namespace {

// Tells of each text of the recording that holds characters Latin-1 lacks: they are stored
// as "?".
void WarnOfLatin1(FrontEnd& fe, const UserInfo& u, const std::vector<std::string>& labels) {
  const auto check = [&fe](const std::string& what, const std::string& text) {
    const std::string stored = Utf8ToLatin1(text);
    const auto lost =
        std::count(stored.begin(), stored.end(), '?') - std::count(text.begin(), text.end(), '?');
    if (lost <= 0) return;
    fe.ReportWarning(what + " \"" + text + "\" has " + std::to_string(lost) +
                     (lost == 1 ? " character" : " characters") +
                     " that Latin-1 lacks; the recording stores \"?\" instead: \"" +
                     Latin1ToUtf8(stored) + "\".");
  };
  check("the client code", u.ucode);
  check("the client name", u.uname);
  check("the comment", u.comment);
  for (std::size_t i = 0; i < labels.size(); ++i)
    check("the site label of channel " + std::to_string(i), labels[i]);
}

// One recording of a pass: its details, destination and start.
struct PieceAt {
  UserInfo u;
  std::filesystem::path to;
  StartAt at;
};

// Where piece `k` goes: the first to the confirmed destination; each further one starts where
// the one before it ends, with its own default comment and the next free name for its start.
std::expected<PieceAt, Failure> PlacePiece(FrontEnd& fe, const PassOptions& opts,
                                           const WriteJob& job, const Confirmed& c, std::size_t k,
                                           const std::vector<SampleSpan>& pieces,
                                           const std::vector<std::filesystem::path>& done) {
  PieceAt p{c.uinfo, c.dest, c.start};
  if (k == 0) return p;
  const auto shifted = ShiftStart(c.uinfo.startdate, c.uinfo.starttime,
                                  static_cast<std::int64_t>(pieces[k].first / kRawRate));
  if (shifted) {
    p.u.startdate = shifted->first;
    p.u.starttime = shifted->second;
  }
  if (c.uinfo.comment == job.default_comment) p.u.comment = p.u.startdate + " " + p.u.starttime;
  const auto at = raw::rawdatetime(p.u.startdate + " " + p.u.starttime);
  auto next = NextDestination(fe, p.u, opts);
  if (!next || !at) {
    const Failure why = next ? Failure{FailureKind::kStore,
                                       Quoted(job.first_file) + ": the start of piece " +
                                           std::to_string(k + 1) + " cannot be computed.",
                                       kStartAdvice}
                             : StoreFailure(next.error(), opts.root);
    return std::unexpected(
        PieceFailure(FailureKind::kStore, job.window, k, pieces, done, why.message, why.hint));
  }
  p.at = *at;
  p.to = *next;
  return p;
}

// Samples at the clock rate written at once, of each channel.
constexpr std::size_t kWriteBlock = std::size_t{1} << 16;

// How far the writes of a pass went: the recordings written, how far the channels were read,
// and whether a read failed.
struct Progress {
  std::vector<std::filesystem::path> done;
  std::size_t read_to = 0;
  bool read_failed = false;
};

// The samples each channel of `set` holds in `piece`, with the silent channel of the padding.
std::vector<std::size_t> PieceLengths(const ChannelSet& set, SampleSpan piece) {
  std::vector<std::size_t> lengths;
  for (const std::size_t n : set.lengths)
    lengths.push_back(std::min(piece.first + piece.count, n) - std::min(piece.first, n));
  if (set.padded) lengths.push_back(piece.count);
  return lengths;
}

// Reads samples from .. end - 1 of the channels (their clamped counts kept), writing none.
std::expected<void, Failure> ReadOn(ChannelReader& reader, Progress& progress, std::size_t end) {
  std::vector<std::vector<std::int16_t>> block;
  for (std::size_t at = progress.read_to; at < end; at += kWriteBlock) {
    const std::size_t to = std::min(end, at + kWriteBlock);
    if (auto read = reader.Read(at, to, &block); !read) {
      progress.read_failed = true;
      return read;
    }
    progress.read_to = to;
  }
  return {};
}

// Appends the samples of `piece` to `w`, a block at a time as `reader` gives them.
std::expected<Result<void>, Failure> StreamPiece(raw::RecordingWriter& w, ChannelReader& reader,
                                                 const ChannelSet& set, SampleSpan piece,
                                                 Progress& progress) {
  std::vector<std::vector<std::int16_t>> block;
  const std::size_t end = piece.first + piece.count;
  for (std::size_t at = piece.first; at < end; at += kWriteBlock) {
    const std::size_t to = std::min(end, at + kWriteBlock);
    if (auto read = reader.Read(at, to, &block); !read) {
      progress.read_failed = true;
      return std::unexpected(read.error());
    }
    progress.read_to = to;
    for (std::size_t ch = 0; ch < block.size(); ++ch)
      if (auto put = w.Append(ch, block[ch]); !put) return put;
    if (set.padded)
      if (auto put = w.AppendSilence(block.size(), to - at); !put) return put;
  }
  return Result<void>{};
}

// Where piece `k` goes as `p`: a further piece of a split, or the proposed store name, moves
// on to the next free name when its own is taken meanwhile.
WriteTarget TargetOf(FrontEnd& fe, const PassOptions& opts, Confirmed& c, std::size_t k,
                     PieceAt& p) {
  WriteTarget target(p.to);
  target.placed = &p.to;
  if (k > 0) {
    target.next_name = [&fe, &p, &opts](const std::filesystem::path&) {
      auto next = NextDestination(fe, p.u, opts);
      return next ? std::optional(*next) : std::nullopt;
    };
  } else if (!opts.out && c.uinfo.filename == c.proposed.name) {
    target.next_name = [&c](const std::filesystem::path&) {
      return std::optional(
          PathFromUtf8(store::ImportNameForCode(c.proposed.folder, c.proposed.code)));
    };
  }
  target.existing = c.replace && k == 0 ? Existing::kReplace : Existing::kKeep;
  return target;
}

// Puts the written recording of piece `k` in place at `to`. The first piece's destination,
// taken meanwhile and not to be replaced, is asked about (kExists when declined) and, allowed,
// replaced with the recording written.
std::expected<Result<void>, Failure> Place(FrontEnd& fe, Confirmed& c, std::size_t k,
                                           const std::filesystem::path& to,
                                           raw::RecordingWriter& w) {
  Result<void> placed = w.Commit();
  if (placed || placed.error().code != raw::kRecordingExists || c.replace || k > 0) return placed;
  fe.CloseBusy();
  if (!fe.ConfirmOverwrite(to)) return std::unexpected(Silent(FailureKind::kExists));
  fe.ShowBusy("Creating data file");
  c.replace = true;
  w.set_existing(Existing::kReplace);
  return w.Commit();
}

// Writes piece `k` as `p`, its samples read from `reader`; the last piece reads on to the end
// of every channel before it is placed. Another process may take the destination between the
// check of the details and the write: the write never replaces what it was not allowed to. A
// store name taken meanwhile moves on to the next free counter; any other destination taken
// meanwhile is asked about again (kExists when declined). The further pieces of a split always
// take free store names. Fails with the writer's error otherwise, and with a read that fails.
std::expected<Result<void>, Failure> WritePiece(FrontEnd& fe, const PassOptions& opts, Confirmed& c,
                                                const ChannelSet& set, ChannelReader& reader,
                                                SampleSpan piece, bool last, std::size_t k,
                                                PieceAt& p, Progress& progress) {
  fe.ShowBusy("Creating data file");
  const raw::ClientRecord client{p.u.ucode, p.u.uname,  c.birth_day,
                                 p.u.usex,  p.at.first, p.at.second};
  auto w =
      raw::RecordingWriter::Create(TargetOf(fe, opts, c, k, p), kRawRate, PieceLengths(set, piece),
                                   p.u.comment, set.labels, set.scales, client);
  std::expected<Result<void>, Failure> written =
      w ? StreamPiece(*w, reader, set, piece, progress) : Result<void>(std::unexpected(w.error()));
  if (written && *written && last) {
    const std::size_t end = *std::max_element(set.lengths.begin(), set.lengths.end());
    if (auto read = ReadOn(reader, progress, end); !read) written = std::unexpected(read.error());
  }
  if (written && *written) {
    written = Place(fe, c, k, p.to, *w);
    if (!written) return written;  // declined, the busy notice closed before the question
  }
  fe.CloseBusy();
  return written;
}

// The failure of writing piece `k` to `to` with the writer's `error`.
Failure WriteFailure(const WriteJob& job, std::size_t k, const std::vector<SampleSpan>& pieces,
                     const std::vector<std::filesystem::path>& done,
                     const std::filesystem::path& to, const std::string& error) {
  const std::string what =
      error.empty() ? "The recording " + Quoted(to) + " could not be written." : error;
  if (k == 0) {
    return {FailureKind::kWrite, what,
            "Choose a destination in a folder that exists and can be written, with enough free "
            "space, then convert again."};
  }
  return PieceFailure(FailureKind::kWrite, job.window, k, pieces, done, what,
                      "Make room in the Corvane client folder, or check that it can be "
                      "written.");
}

}  // namespace

Failure PieceFailure(FailureKind kind, const SplitWindow& window, std::size_t piece,
                     const std::vector<SampleSpan>& pieces,
                     const std::vector<std::filesystem::path>& written, const std::string& what,
                     const std::string& next_step) {
  const auto offset = static_cast<std::int64_t>(pieces[piece].first / kRawRate);
  const std::string from = DurationText(window.start_s.value_or(0) + offset);
  std::string told = what;
  if (!told.empty() && told.back() != '.') told += '.';
  told += " Recording " + std::to_string(piece + 1) + " of " + std::to_string(pieces.size()) +
          " (from " + from + " into the EDF recording) was not written; the " +
          (written.size() == 1 ? std::string("recording")
                               : std::to_string(written.size()) + " recordings") +
          " before it " + (written.size() == 1 ? "was" : "were") + " written: ";
  for (std::size_t i = 0; i < written.size(); ++i) told += (i > 0 ? ", " : "") + Quoted(written[i]);
  told += ".";
  std::optional<std::string> rest;
  if (window.duration_s)
    rest = DurationText(std::max<std::int64_t>(*window.duration_s - offset, 1));
  std::string go_on = next_step + " To import the rest without writing those again, ";
  if (window.on_form) {
    go_on += "convert again with Start " + from + (rest ? ", Duration " + *rest : "") +
             " and \"Split into 90-minute recordings\".";
  } else {
    go_on += "run the import again with --start " + from + (rest ? " --duration " + *rest : "") +
             " --split and the same other options.";
  }
  return {kind, told, go_on};
}

namespace {

// Writes the pieces one after another, each placed and closed before the next starts.
PassResult WritePieces(FrontEnd& fe, const PassOptions& opts, const WriteJob& job, Confirmed& c,
                       const ChannelSet& set, ChannelReader& reader,
                       const std::vector<SampleSpan>& pieces, PassSummary* summary,
                       Progress& progress) {
  std::vector<std::filesystem::path>& done = progress.done;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    auto p = PlacePiece(fe, opts, job, c, k, pieces, done);
    if (!p) return std::unexpected(p.error());
    auto written =
        WritePiece(fe, opts, c, set, reader, pieces[k], k + 1 == pieces.size(), k, *p, progress);
    if (!written && k > 0 && progress.read_failed) {
      const Failure& f = written.error();
      return std::unexpected(PieceFailure(f.kind, job.window, k, pieces, done, f.message, f.hint));
    }
    if (!written) return std::unexpected(written.error());
    if (!*written)
      return std::unexpected(WriteFailure(job, k, pieces, done, p->to, written->error().message));
    done.push_back(p->to);
    fe.Written(p->to);
    if (summary) summary->lengths.push_back(pieces[k].count);
    c.dest = p->to;
  }
  return c.dest;
}

}  // namespace

PassResult WriteRecordings(FrontEnd& fe, const PassOptions& opts, const WriteJob& job, Confirmed& c,
                           const ChannelSet& set, ChannelReader& reader,
                           const std::vector<SampleSpan>& pieces, PassSummary* summary) {
  if (summary) {
    summary->sites = set.labels;
    summary->origins = set.origins;
    summary->padded = set.padded;
    summary->lengths.clear();
  }
  Progress progress;
  PassResult result = WritePieces(fe, opts, job, c, set, reader, pieces, summary, progress);
  if (progress.read_failed) return result;
  const std::size_t end = *std::max_element(set.lengths.begin(), set.lengths.end());
  if (ReadOn(reader, progress, end)) TellClamped(fe, set, reader);
  const std::size_t count = set.lengths.size();
  WarnOfLatin1(fe, c.uinfo,
               std::vector<std::string>(set.labels.begin(), set.labels.begin() + count));
  return result;
}

}  // namespace corvane::importer
