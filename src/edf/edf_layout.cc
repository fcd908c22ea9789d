/*
 * Reads one fixed-width header field at a time, given its location and the header bytes. The
 * public readers all go through one bounds-checked slice, then strip it and convert it; a failure
 * at either step comes back as an error that names the field. The two number readers differ only
 * in the parser they pass on.
 */
#include "edf/edf_layout.h"

#include <optional>

#include "util/text.h"

namespace corvane::edf {

namespace {

// The field's characters, or a message when the field cannot be read from `header`.
Result<std::string_view> FieldBytes(const EdfFieldLocation& loc, std::string_view header,
                                    std::int64_t index) {
  // A field of the fixed part has a single entry, so only index 0 is accepted for it.
  const std::int64_t count = loc.per_signal ? loc.ns : 1;
  if (index < 0 || index >= count) {
    return Fail("field '" + std::string(loc.name) + "' has no entry for signal " +
                std::to_string(index));
  }
  // With two signals, digMax starts at 256 + 128 * 2 = 512, so index 1 lies at 520.
  const std::int64_t offset = loc.offset + index * loc.width;
  const auto size = static_cast<std::int64_t>(header.size());
  if (offset + loc.width > size) {
    return Fail("field '" + std::string(loc.name) + "' at byte " + std::to_string(offset) +
                " lies beyond the end of the header (" + std::to_string(size) + " bytes)");
  }
  // This is a view into the caller's header bytes, valid only as long as they are.
  return header.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(loc.width));
}

}  // namespace

std::string DescribeField(const EdfFieldLocation& loc, std::int64_t index) {
  std::string where = "field '" + std::string(loc.name) + "'";
  if (loc.per_signal) where += " of signal " + std::to_string(index + 1);
  // The index is not checked here; for a field of the fixed part it must be 0, or the byte named
  // is wrong.
  return where + " at byte " + std::to_string(loc.offset + index * loc.width);
}

namespace {

// A number field: `zero` when empty, else what `parse` makes of the stripped text; `what` names
// the kind of number in the message when it makes nothing.
template <typename T>
Result<T> ReadNumberField(const EdfFieldLocation& loc, std::string_view header, std::int64_t index,
                          std::optional<T> (*parse)(std::string_view), const char* what) {
  auto bytes = FieldBytes(loc, header, index);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view text = Strip(*bytes);
  // Tested before parsing, so that a blank field counts as 0 and not as a malformed number.
  if (text.empty()) return T{0};
  if (std::optional<T> v = parse(text)) return *v;
  // The field may hold arbitrary bytes, so they are converted before they go into the message.
  return Fail(DescribeField(loc, index) + ": \"" + BytesToUtf8(text) + "\" is not " + what);
}

}  // namespace

Result<std::int64_t> ReadIntField(const EdfFieldLocation& loc, std::string_view header,
                                  std::int64_t index) {
  return ReadNumberField<std::int64_t>(loc, header, index, &ParseInt, "a whole number");
}

Result<double> ReadFloatField(const EdfFieldLocation& loc, std::string_view header,
                              std::int64_t index) {
  return ReadNumberField<double>(loc, header, index, &ParseDouble, "a number");
}

Result<std::string> ReadTextField(const EdfFieldLocation& loc, std::string_view header,
                                  std::int64_t index) {
  auto bytes = FieldBytes(loc, header, index);
  if (!bytes) return std::unexpected(bytes.error());
  // Stripping comes first, on the raw bytes; the result owns its characters and may outlive the
  // header buffer.
  return BytesToUtf8(Strip(*bytes));
}

}  // namespace corvane::edf
