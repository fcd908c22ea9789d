// corvane.export_edf: a RAW recording written as an EDF+ file.
#pragma once

#include <optional>
#include <string>

namespace corvane::python {

// Writes the EDF+ file of the recording at `source` (UTF-8) to `out` (default: the source with
// extension ".edf"), replacing an existing file only with `force`, and returns its path. What
// the caller should know about the written file arrives as corvane.CorvaneWarning. Throws
// ModuleError with the kind and status of the exporter's failure; nothing is written then.
// Call with the interpreter lock held; the export runs without it.
std::string ExportEdf(const std::string& source, const std::optional<std::string>& out, bool force);

}  // namespace corvane::python
