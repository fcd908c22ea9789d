#include "read_raw.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "errors.h"
#include "raw/recording.h"
#include "util/path_text.h"
#include "util/text.h"

namespace py = pybind11;

namespace corvane::python {

namespace {

std::string Text(std::string_view latin1) {
  return Latin1ToUtf8(latin1);
}

ModuleError ReadError(const Error& error) {
  if (error.code == raw::kInvalidVersion) {
    return {"not_raw", error.message, "Give a RAW recording (.raw) of version 104 to 110.",
            raw::kInvalidVersion};
  }
  return {"unreadable", error.message,
          "Check that the file exists, can be read and is whole, then read it again.",
          raw::kReadFailed};
}

py::array_t<std::int16_t> Counts(const std::vector<std::vector<std::int16_t>>& channels) {
  std::size_t samples = 0;
  for (const auto& c : channels) samples = std::max(samples, c.size());
  py::array_t<std::int16_t> counts({channels.size(), samples});
  auto view = counts.mutable_unchecked<2>();
  for (std::size_t c = 0; c < channels.size(); ++c)
    for (std::size_t i = 0; i < samples; ++i)
      view(static_cast<py::ssize_t>(c), static_cast<py::ssize_t>(i)) =
          i < channels[c].size() ? channels[c][i] : std::int16_t{0};
  return counts;
}

}  // namespace

py::dict ReadRaw(const std::string& path) {
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  if (!file) throw ReadError(Error{raw::kReadFailed, file.error().message});
  auto rec = raw::ReadRecording(*file);
  if (!rec) throw ReadError(rec.error());

  py::list sites, events;
  for (const std::string& s : rec->sites) sites.append(Text(s));
  for (const raw::Event& e : rec->events)
    events.append(
        py::make_tuple(e.kind, e.time, e.text ? py::object(py::str(Text(*e.text))) : py::none()));
  py::dict d;
  d["counts"] = Counts(rec->counts);
  d["scales"] =
      py::array_t<double>(static_cast<py::ssize_t>(rec->scales.size()), rec->scales.data());
  d["sites"] = sites;
  d["clock_rate"] = rec->clock_rate;
  d["client_code"] = Text(rec->client_code);
  d["client_name"] = Text(rec->client_name);
  d["sex"] = rec->sex == 0 ? std::string() : Text(std::string(1, static_cast<char>(rec->sex)));
  d["birth_day"] = rec->birth_day;
  d["start_day"] = rec->start_day;
  d["start_seconds"] = rec->start_seconds;
  d["events"] = events;
  d["version"] = rec->version;
  return d;
}

}  // namespace corvane::python
