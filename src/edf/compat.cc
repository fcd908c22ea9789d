/*
 * Looks up single header fields by name and reads one EDF file into an EdfData. The getters share
 * Find, then hand the location to the library's typed reader. GetDataFromEDF reads the header
 * first, because the facts, scale and samples are all read with it, and the first error ends the
 * work.
 */
#include "edf/compat.h"

#include <utility>

#include "util/path_text.h"

namespace corvane::edf {

namespace {

// The location of field `name`, or a message when `table` has no such field.
Result<EdfFieldLocation> Find(const EdfDict& table, std::string_view name) {
  // The map's std::less<> compares a string_view with the keys directly, so no temporary string is
  // built.
  const auto it = table.find(name);
  if (it == table.end()) return Fail("unknown header field '" + std::string(name) + "'");
  return it->second;
}

}  // namespace

EdfDict MakeEDFDict(std::int64_t ns) {
  EdfDict table;
  // emplace keeps the first entry should two specs share a name.
  for (const EdfFieldSpec& f : EDFHdrLayout) table.emplace(std::string(f.name), Locate(f, ns));
  return table;
}

Result<std::int64_t> getintfield(const EdfDict& table, std::string_view name,
                                 std::string_view header, std::int64_t index) {
  // Locations depend on the ns given to MakeEDFDict, so the table must be built for this header's
  // signal count.
  auto loc = Find(table, name);
  if (!loc) return std::unexpected(loc.error());
  return ReadIntField(*loc, header, index);
}

Result<double> getfloatfield(const EdfDict& table, std::string_view name, std::string_view header,
                             std::int64_t index) {
  auto loc = Find(table, name);
  if (!loc) return std::unexpected(loc.error());
  return ReadFloatField(*loc, header, index);
}

Result<std::string> getstringfield(const EdfDict& table, std::string_view name,
                                   std::string_view header, std::int64_t index) {
  auto loc = Find(table, name);
  if (!loc) return std::unexpected(loc.error());
  return ReadTextField(*loc, header, index);
}

Result<std::optional<EdfData>> GetDataFromEDF(const std::filesystem::path& path,
                                              std::uint64_t max_records) {
  auto header = ReadEDFHeader(path);
  if (!header) return std::unexpected(header.error());
  // Must precede the double dereference below: the Result can hold an empty optional.
  if (!*header) return std::optional<EdfData>();
  const EdfHeader& h = **header;

  EdfData data;
  auto facts = ReadEDFFacts(path, h);
  if (!facts) return std::unexpected(facts.error());
  data.info = *std::move(facts);
  data.record_duration = h.record_duration;

  std::optional<std::size_t> taken;
  for (std::size_t i = 0; i < h.signals.size(); ++i) {
    data.labels.push_back(h.signals[i].label);
    // No break here, since every label is still collected: with an annotation signal at 0 and
    // recorded ones at 1 and 2, taken stays 1.
    if (!taken && !IsAnnotationSignal(h.signals[i].sites)) taken = i;
  }
  // Tested before `taken`, which is also empty here and would turn a file without signals into an
  // error.
  if (h.signals.empty()) return data;
  if (!taken) {
    return Fail(PathToUtf8(path) +
                ": no signal to convert: every signal is an \"EDF Annotations\" "
                "signal; pick an EDF file that holds a recorded signal");
  }

  // The scale comes before the samples, so a bad digital range fails before any sample data is
  // loaded.
  auto scale = ReadEDFScale(path, h, *taken);
  if (!scale) return std::unexpected(scale.error());
  data.signal_index = *taken;
  data.samples_per_record = h.signals[*taken].samples_per_record;
  data.scales.push_back(*scale);

  auto samples = ReadEDFSignal(path, h, *taken, max_records);
  if (!samples) return std::unexpected(samples.error());
  data.samples.push_back(std::move(*samples));
  return data;
}

}  // namespace corvane::edf
