/*
 * Picks a file's default channel by scanning its signals in header order and judging only the
 * first non-annotation one.
 */
#include "converter/default_channel.h"

#include "util/path_text.h"

namespace corvane::converter {

Result<std::optional<std::size_t>> DefaultSignal(const std::filesystem::path& file,
                                                 const edf::EdfHeader& h, bool first_file) {
  if (h.signals.empty()) return std::nullopt;
  std::size_t k = 0;
  while (k < h.signals.size() && edf::IsAnnotationSignal(h.signals[k].sites)) ++k;
  if (k == h.signals.size()) {
    return Fail(PathToUtf8(file) +
                ": no signal to convert: every signal is an \"EDF Annotations\" signal; pick "
                "an EDF file that holds a recorded signal");
  }
  // An empty label at k ends the search, even if signal k + 1 has a label.
  if (!first_file && h.signals[k].label.empty()) return std::nullopt;
  return k;
}

}  // namespace corvane::converter
