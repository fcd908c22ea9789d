#include "edf/edf_layout.h"

#include "util/text.h"

namespace corvane::edf {

namespace {

// The field's bytes, or a message when the field cannot be read from `header`.
std::expected<std::string_view, std::string> FieldBytes(const EdfDict& table, std::string_view name,
                                                        std::string_view header,
                                                        std::int64_t index) {
  const auto it = table.find(name);
  if (it == table.end()) return std::unexpected("unknown header field '" + std::string(name) + "'");
  const EdfFieldLocation& loc = it->second;
  const std::int64_t count = loc.per_signal ? loc.ns : 1;
  if (index < 0 || index >= count) {
    return std::unexpected("field '" + std::string(name) + "' has no entry for signal " +
                           std::to_string(index));
  }
  const std::int64_t offset = loc.offset + index * loc.width;
  const auto size = static_cast<std::int64_t>(header.size());
  if (offset + loc.width > size) {
    return std::unexpected("field '" + std::string(name) + "' at byte " + std::to_string(offset) +
                           " lies beyond the end of the header (" + std::to_string(size) +
                           " bytes)");
  }
  return header.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(loc.width));
}

std::string Where(const EdfDict& table, std::string_view name, std::int64_t index) {
  const EdfFieldLocation& loc = table.find(name)->second;
  std::string where = "field '" + std::string(name) + "'";
  if (loc.per_signal) where += " of signal " + std::to_string(index + 1);
  return where + " at byte " + std::to_string(loc.offset + index * loc.width);
}

}  // namespace

EdfDict MakeEDFDict(std::int64_t ns) {
  if (ns < 0) ns = 0;
  EdfDict table;
  std::int64_t offset = 0;
  for (const EdfFieldSpec& f : EDFHdrLayout) {
    table.emplace(std::string(f.name), EdfFieldLocation{offset, f.width, ns, f.per_signal});
    offset += (f.per_signal && ns != 0) ? f.width * ns : f.width;
  }
  return table;
}

std::expected<std::int64_t, std::string> getintfield(const EdfDict& table, std::string_view name,
                                                     std::string_view header, std::int64_t index) {
  auto bytes = FieldBytes(table, name, header, index);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view text = Strip(*bytes);
  if (text.empty()) return 0;
  if (auto v = ParseInt(text)) return *v;
  return std::unexpected(Where(table, name, index) + ": \"" + BytesToUtf8(text) +
                         "\" is not a whole number");
}

std::expected<double, std::string> getfloatfield(const EdfDict& table, std::string_view name,
                                                 std::string_view header, std::int64_t index) {
  auto bytes = FieldBytes(table, name, header, index);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view text = Strip(*bytes);
  if (text.empty()) return 0.0;
  if (auto v = ParseDouble(text)) return *v;
  return std::unexpected(Where(table, name, index) + ": \"" + BytesToUtf8(text) +
                         "\" is not a number");
}

std::expected<std::string, std::string> getstringfield(const EdfDict& table, std::string_view name,
                                                       std::string_view header,
                                                       std::int64_t index) {
  auto bytes = FieldBytes(table, name, header, index);
  if (!bytes) return std::unexpected(bytes.error());
  return BytesToUtf8(Strip(*bytes));
}

}  // namespace corvane::edf
