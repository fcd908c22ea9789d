/*
 * Exports one recording to EDF+ in two passes over the same open file, holding only blocks of
 * counts in memory. The first pass collects the channel facts, from which PlanEdfExport chooses
 * the signals and EdfPlusRecords makes the header and record layout. Only when these have
 * succeeded is the destination opened; the header goes in first, then WriteRecords makes the
 * second pass, and ClosePlace finishes the file. The plan is shared state: WriteRecords adds to
 * its `clamped`, which the notes report afterwards.
 */
#include "exporter/export.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "edf/edf_writer.h"
#include "exporter/edf_export.h"
#include "exporter/place.h"
#include "raw/data_chain.h"
#include "raw/recording.h"
#include "util/file_identity.h"
#include "util/path_text.h"
#include "util/random_access_file.h"

namespace corvane::exporter {

namespace {

namespace fs = std::filesystem;

// The std::unexpected returned here converts to the result of both WriteRecords and ExportEdfPlus,
// whose value types differ.
std::unexpected<ExportFailure> Refuse(ExportStatus status, std::string what,
                                      std::string next_step) {
  return std::unexpected(ExportFailure{status, std::move(what), std::move(next_step)});
}

constexpr char kCannotHold[] = "Nothing was written; EDF+ cannot hold this recording as it is.";

std::vector<std::string> NotesOf(const std::string& source, const EdfExport& plan) {
  std::vector<std::string> notes;
  if (plan.clamped > 0)
    notes.push_back(source + ": " + std::to_string(plan.clamped) +
                    " sample(s) of -32768 were written as -32767, the lowest digital value of "
                    "the export.");
  if (plan.events_left_out > 0)
    notes.push_back(source + ": " + std::to_string(plan.events_left_out) +
                    " event(s) besides the comment were left out, because their time unit is "
                    "not established.");
  return notes;
}

// Counts a signal reads at a time, of each channel: the records of about this many.
constexpr std::size_t kBlockCounts = std::size_t{1} << 16;

// The facts of every channel of `head`: its length, and for a channel without a site (left out
// when silent) whether every count is 0, read a block at a time.
Result<std::vector<ChannelFacts>> FactsOf(const RandomAccessFile& file,
                                          const raw::Recording& head) {
  std::vector<ChannelFacts> facts;
  std::vector<std::int16_t> block;
  // Every channel gets an entry, with or without a site, because the planner takes the position in
  // this list as the channel number.
  for (std::size_t c = 0; c < head.scales.size(); ++c) {
    auto counts = raw::ChannelCounts::Open(file, c);
    if (!counts) return std::unexpected(counts.error());
    ChannelFacts f{static_cast<std::int64_t>(counts->size()), true};
    const bool has_site = c < head.sites.size() && !head.sites[c].empty();
    // A channel with a site is not read at all, and its all_zero stays true whatever it holds; the
    // planner looks at that flag only when the site is empty. Otherwise reading stops at the first
    // block with a count other than 0.
    while (!has_site && f.all_zero) {
      if (auto read = counts->Read(kBlockCounts, &block); !read)
        return std::unexpected(read.error());
      // An empty block means the end of the channel. Without this break a silent channel would
      // loop forever, since all_of is true for an empty range.
      if (block.empty()) break;
      f.all_zero = std::all_of(block.begin(), block.end(), [](std::int16_t v) { return v == 0; });
    }
    facts.push_back(f);
  }
  return facts;
}

// The records of `plan`, after its header, each signal's counts read a block at a time and
// written as DigitalValue gives them; those changed are counted in plan.clamped.
std::expected<void, ExportFailure> WriteRecords(const RandomAccessFile& file,
                                                const edf::EdfPlusRecords& records, EdfExport& plan,
                                                AtomicFileWriter& writer) {
  const std::string source = PathToUtf8(file.path());
  const auto unreadable = [&](const Error& e) {
    return Refuse(ExportStatus::kUnreadable, e.message, "Nothing was written.");
  };
  // One reader per signal, in signal order, stays open across all blocks, because each Read
  // carries on where the one before it ended. Opening them anew for a block would start the
  // channel over.
  std::vector<raw::ChannelCounts> channels;
  for (const std::size_t c : plan.channels) {
    auto counts = raw::ChannelCounts::Open(file, c);
    if (!counts) return unreadable(counts.error());
    channels.push_back(std::move(*counts));
  }
  const auto& signals = plan.file.signals;
  // Every signal has the clock rate's samples a record.
  const std::int64_t per_record = signals.empty() ? 1 : signals[0].samples_per_record;
  // At 200 samples a record this gives 65536 / 200 = 327 records a block. A rate above 65536 would
  // give 0, and the loop below would never advance, hence the minimum of 1.
  const std::int64_t per_block =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(kBlockCounts) / per_record);
  std::vector<std::vector<std::int16_t>> blocks(signals.size());
  std::vector<std::span<const std::int16_t>> samples(signals.size());
  Bytes bytes;
  for (std::int64_t r0 = 0; r0 < records.records(); r0 += per_block) {
    // The last block may be shorter: with 1000 records and 327 a block, it starts at record 981
    // and holds 19.
    const std::int64_t r1 = std::min(records.records(), r0 + per_block);
    for (std::size_t i = 0; i < signals.size(); ++i) {
      const auto want = static_cast<std::size_t>((r1 - r0) * signals[i].samples_per_record);
      if (auto read = channels[i].Read(want, &blocks[i]); !read) return unreadable(read.error());
      for (std::int16_t& v : blocks[i]) {
        // The comparison must come before the assignment, or no change would be counted. Clamping
        // here keeps the counts within the digital range that AppendRecord checks.
        if (v != DigitalValue(v)) ++plan.clamped;
        v = DigitalValue(v);
      }
    }
    // AppendRecord adds to the end of `bytes`, so without this the earlier blocks would be written
    // again.
    bytes.clear();
    for (std::int64_t r = r0; r < r1; ++r) {
      for (std::size_t i = 0; i < signals.size(); ++i) {
        const auto first = static_cast<std::size_t>((r - r0) * signals[i].samples_per_record);
        samples[i] =
            std::span<const std::int16_t>(blocks[i]).subspan(std::min(first, blocks[i].size()));
      }
      if (auto put = records.AppendRecord(r, samples, &bytes); !put)
        return Refuse(ExportStatus::kNotExportable, source + ": " + put.error().message + ".",
                      kCannotHold);
    }
    if (auto appended = AppendToPlace(writer, bytes); !appended) return appended;
  }
  return {};
}

}  // namespace

std::expected<Exported, ExportFailure> ExportEdfPlus(const ExportRequest& request) {
  const fs::path& src = request.source;
  const std::string source = PathToUtf8(src);
  const fs::path dest = request.out ? *request.out : fs::path(src).replace_extension(".edf");
  // This also catches the default name: a source already called "night.edf" gets itself as the
  // destination.
  if (SameFile(src, dest))
    return Refuse(ExportStatus::kUsage, "\"" + PathToUtf8(dest) + "\" is the recording itself.",
                  "Give --out with another name for the EDF+ file.");
  auto file = RandomAccessFile::Open(src);
  if (!file)
    return Refuse(ExportStatus::kUnreadable, file.error().message,
                  "Check the name and that you may read the file.");
  // The recording is read twice, a block at a time: its lengths (and whether a channel without
  // a site is silent) first, then the counts as the records are written.
  auto head = raw::ReadRecordingHead(*file);
  if (!head) return Refuse(ExportStatus::kUnreadable, head.error().message, "Nothing was written.");
  auto facts = FactsOf(*file, *head);
  if (!facts)
    return Refuse(ExportStatus::kUnreadable, facts.error().message, "Nothing was written.");
  auto plan = PlanEdfExport(*head, *facts);
  if (!plan)
    return Refuse(ExportStatus::kNotExportable, source + ": " + plan.error().message + ".",
                  kCannotHold);
  // The planned signals hold no samples, so the lengths have to be passed. The planner refuses a
  // recording without signals, so this list is not empty here, which Make would take as a request
  // to use the samples.
  auto records = edf::EdfPlusRecords::Make(plan->file, plan->lengths);
  if (!records)
    return Refuse(ExportStatus::kNotExportable, source + ": " + records.error().message + ".",
                  kCannotHold);
  // Opened only now, so that a recording refused by the steps above leaves the destination
  // untouched.
  auto writer = OpenPlace(dest, request.force);
  if (!writer) return std::unexpected(std::move(writer.error()));
  if (auto header = AppendToPlace(*writer, AsBytes(records->header())); !header)
    return std::unexpected(std::move(header.error()));
  if (auto written = WriteRecords(*file, *records, *plan, *writer); !written)
    return std::unexpected(std::move(written.error()));
  if (auto placed = ClosePlace(*writer, dest); !placed)
    return std::unexpected(std::move(placed.error()));
  // The notes are made last because the number of clamped samples is known only after the records
  // are written.
  return Exported{dest, NotesOf(source, *plan)};
}

}  // namespace corvane::exporter
