/*
 * Chooses a file's signal from its header when no channel is named, keeping "gives none" (nullopt)
 * apart from the error.
 */
#include "sites/sites.h"

#include <cstddef>
#include <optional>

#include "edf/edf_reader.h"
#include "util/path_text.h"

namespace corvane::sites {

std::optional<std::size_t> FirstOrdinarySignal(const edf::EdfHeader& h) {
  for (std::size_t k = 0; k < h.signals.size(); ++k) {
    if (!edf::IsAnnotationSignal(h.signals[k].sites)) return k;
  }
  return std::nullopt;
}

Result<std::optional<std::size_t>> DefaultSignal(const std::filesystem::path& file,
                                                 const edf::EdfHeader& h, bool first_file) {
  // Tested before the search, which also yields nullopt here and would lead to the annotation
  // error.
  if (h.signals.empty()) return std::nullopt;
  const std::optional<std::size_t> k = FirstOrdinarySignal(h);
  if (!k) {
    return Fail(PathToUtf8(file) +
                ": no signal to convert: every signal is an \"EDF Annotations\" signal; pick "
                "an EDF file that holds a recorded signal");
  }
  // Only the first ordinary signal's label counts; later labelled signals are not tried.
  if (!first_file && h.signals[*k].label.empty()) return std::nullopt;
  return k;
}

}  // namespace corvane::sites
