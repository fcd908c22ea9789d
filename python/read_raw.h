// corvane.read_raw: a RAW recording as a dict of its fields, for corvane.Recording.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace corvane::python {

// The recording at `path` (UTF-8): counts (int16, channels x samples, a channel shorter than
// the longest padded with zeros), scales, sites, clock_rate, client_code, client_name, sex,
// birth_day, start_day, start_seconds, events and version; dates as day numbers. Throws
// ModuleError: kind "unreadable" (status 3) for a file that cannot be read or is cut short or
// damaged, "not_raw" (status 2) for one that is no recording of a version it reads.
pybind11::dict ReadRaw(const std::string& path);

}  // namespace corvane::python
