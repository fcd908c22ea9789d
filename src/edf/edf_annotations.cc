/*
 * Counts the non-empty annotation texts of an EDF file. The path overload reads the header and
 * passes it on; the other overload finds which byte runs of a record hold annotations, then reads
 * those runs record by record. Each run goes to CountAnnotationTexts, and a failed read gives an
 * error rather than a partial count.
 */
#include "edf/edf_annotations.h"

#include <cstdint>
#include <string>
#include <vector>

#include "util/coding.h"
#include "util/path_text.h"
#include "util/random_access_file.h"

namespace corvane::edf {

namespace {

constexpr char kTextEnd = '\x14';

}  // namespace

// Splits the bytes at zeros into lists and counts the texts in each. "+5", 0x14, "Eye", 0x14,
// "Blink", 0x14 gives 2; "+0", 0x14, 0x14 gives 0, as its only text is empty.
std::size_t CountAnnotationTexts(std::string_view bytes) {
  std::size_t count = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    const std::string_view list = bytes.substr(0, end);
    // The onset (and duration) come first, up to the first text end; each text ends with one.
    std::size_t at = list.find(kTextEnd);
    while (at != std::string_view::npos && at + 1 < list.size()) {
      const std::size_t next = list.find(kTextEnd, at + 1);
      // A text with no closing 0x14 runs to the end of its list and still counts; `at` then
      // becomes npos and ends the loop.
      const std::size_t length = (next == std::string_view::npos ? list.size() : next) - at - 1;
      if (length > 0) ++count;
      at = next;
    }
    if (end == std::string_view::npos) break;
    // Dropping the zero too guarantees progress; padding zeros just yield empty lists.
    bytes.remove_prefix(end + 1);
  }
  return count;
}

Result<std::size_t> CountAnnotations(const std::filesystem::path& path, const EdfHeader& h) {
  struct Run {
    std::uint64_t offset;  // within a record
    std::uint64_t bytes;
  };
  // Offsets are relative to a record, so one list of runs serves every record.
  std::vector<Run> runs;
  for (std::size_t i = 0; i < h.signals.size(); ++i) {
    const auto bytes = static_cast<std::uint64_t>(h.signals[i].RecordBytes());
    if (IsAnnotationSignal(h.signals[i].sites) && bytes > 0)
      runs.push_back({static_cast<std::uint64_t>(h.SignalOffset(i)), bytes});
  }
  // A zero or negative record count yields 0 without opening the file.
  if (runs.empty() || h.record_count <= 0) return 0;
  auto file = RandomAccessFile::Open(path);
  if (!file) return Fail(file.error());
  const auto record_bytes = static_cast<std::uint64_t>(h.RecordBytes());
  std::size_t count = 0;
  Bytes buf;
  for (std::int64_t r = 0; r < h.record_count; ++r) {
    const std::uint64_t record_at =
        static_cast<std::uint64_t>(h.header_bytes) + static_cast<std::uint64_t>(r) * record_bytes;
    for (const Run& run : runs) {
      if (auto read = file->ReadAt(record_at + run.offset, run.bytes, &buf); !read) {
        if (!read.ended()) return Fail(file->ReadErrorMessage(read, record_at + run.offset));
        return Fail(PathToUtf8(path) + ": the file ends at byte " + std::to_string(file->size()) +
                    ", inside data record " + std::to_string(r + 1) + "; the file is truncated");
      }
      // Each run is counted alone, so no list carries over into the next run or record.
      count += CountAnnotationTexts(AsText(buf));
    }
  }
  return count;
}

Result<std::size_t> CountAnnotations(const std::filesystem::path& path) {
  auto header = ReadEDFHeader(path);
  if (!header) return std::unexpected(std::move(header.error()));
  if (!*header) return 0;
  return CountAnnotations(path, **header);
}

}  // namespace corvane::edf
