// corvane.read_raw: a RAW recording as a dict of its fields, for corvane.Recording.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace corvane::python {

// The recording at `path` (UTF-8): counts (int16, channels x samples, a channel shorter than
// the longest padded with zeros), first_sample (the index of counts' first column), scales,
// sites, clock_rate, client_code, client_name, sex, birth_day, start_day, start_seconds, events
// and version; dates as day numbers. With `start_s` or `stop_s` (seconds from the first
// sample; none: the beginning, the end) the counts are those of the samples from start_s up to
// before stop_s, and only their data blocks are read. Throws ModuleError: kind "unreadable"
// (status 3) for a file that cannot be read or is cut short or damaged, "not_raw" (status 2)
// for one that is no recording of a version it reads, "usage" (status 2) for a start or stop
// outside the recording, or a stop not after the start.
pybind11::dict ReadRaw(const std::string& path, std::optional<double> start_s = std::nullopt,
                       std::optional<double> stop_s = std::nullopt);

}  // namespace corvane::python
