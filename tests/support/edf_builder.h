// A small EDF writer for tests: fill in the fields, then Build() the bytes or Write() a file.
//
// Every header field is written as given, left-aligned, padded with spaces and cut to its
// width, so malformed headers are as easy to make as good ones: put any text (non-numbers,
// non-ASCII bytes, a BDF version) in a field, or override the numbers the builder would
// otherwise derive (header size, record count, signal count, samples per record). The data
// records always follow the signals' own `samples_per_record` and the builder's `records`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "util/coding.h"

namespace corvane::testing {

struct EdfSignalSpec {
  std::string label = "EEG Fpz-Cz";
  std::string transducer = "AgAgCl electrode";
  std::string unit = "uV";
  std::string phys_min = "-500";
  std::string phys_max = "500";
  std::string dig_min = "-2048";
  std::string dig_max = "2047";
  std::string prefilters = "HP:0.1Hz LP:75Hz";
  std::string reserved;
  std::int64_t samples_per_record = 256;
  // Written in the samples-per-record field instead of the number above.
  std::optional<std::string> samples_per_record_field;
  // Samples of all records, in order; missing ones are made up by MadeUpSample.
  std::vector<std::int16_t> samples;
};

// The sample the builder writes where a signal gives none: distinct per signal and position.
inline std::int16_t MadeUpSample(std::size_t signal, std::int64_t index) {
  return static_cast<std::int16_t>(static_cast<std::int64_t>(signal) * 3000 - 6000 +
                                   (index * 37) % 1999);
}

struct EdfBuilder {
  std::string version = "0";
  std::string patient = "X123 M 02-AUG-1951 X";
  std::string recording = "Startdate 16-SEP-2015 X X X";
  std::string start_date = "16.09.15";
  std::string start_time = "20.35.00";
  std::string reserved;
  std::int64_t records = 1;
  std::string duration = "1";
  std::optional<std::string> header_bytes_field;  // default: 256 * (1 + signals)
  std::optional<std::string> records_field;       // default: records
  std::optional<std::string> signal_count_field;  // default: signals.size()
  std::vector<EdfSignalSpec> signals;

  EdfBuilder& AddSignal(EdfSignalSpec s = {}) {
    signals.push_back(std::move(s));
    return *this;
  }

  // The sample signal `s` holds at position `index` (over all records).
  std::int16_t SampleOf(std::size_t s, std::int64_t index) const {
    const auto& v = signals[s].samples;
    return index < static_cast<std::int64_t>(v.size()) ? v[static_cast<std::size_t>(index)]
                                                       : MadeUpSample(s, index);
  }
  // Every sample of signal `s` the data records hold.
  std::vector<std::int16_t> SamplesOf(std::size_t s) const {
    std::vector<std::int16_t> out(
        static_cast<std::size_t>(records * signals[s].samples_per_record));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = SampleOf(s, static_cast<std::int64_t>(i));
    return out;
  }

  Bytes Header() const {
    Bytes h;
    const auto put = [&h](std::string_view text, std::size_t width) {
      const std::size_t n = text.size() < width ? text.size() : width;
      h.insert(h.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
      h.insert(h.end(), width - n, ' ');
    };
    const std::size_t ns = signals.size();
    put(version, 8);
    put(patient, 80);
    put(recording, 80);
    put(start_date, 8);
    put(start_time, 8);
    put(header_bytes_field.value_or(std::to_string(256 * (1 + ns))), 8);
    put(reserved, 44);
    put(records_field.value_or(std::to_string(records)), 8);
    put(duration, 8);
    put(signal_count_field.value_or(std::to_string(ns)), 4);
    for (const auto& s : signals) put(s.label, 16);
    for (const auto& s : signals) put(s.transducer, 80);
    for (const auto& s : signals) put(s.unit, 8);
    for (const auto& s : signals) put(s.phys_min, 8);
    for (const auto& s : signals) put(s.phys_max, 8);
    for (const auto& s : signals) put(s.dig_min, 8);
    for (const auto& s : signals) put(s.dig_max, 8);
    for (const auto& s : signals) put(s.prefilters, 80);
    for (const auto& s : signals)
      put(s.samples_per_record_field.value_or(std::to_string(s.samples_per_record)), 8);
    for (const auto& s : signals) put(s.reserved, 32);
    return h;
  }

  Bytes Build() const {
    Bytes out = Header();
    std::int64_t record_samples = 0;
    for (const auto& s : signals) record_samples += s.samples_per_record;
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(2 * records * record_samples));
    for (std::int64_t r = 0; r < records; ++r) {
      for (std::size_t s = 0; s < signals.size(); ++s) {
        const std::int64_t n = signals[s].samples_per_record;
        for (std::int64_t i = 0; i < n; ++i, at += 2)
          EncodeFixed16(&out[at], static_cast<std::uint16_t>(SampleOf(s, r * n + i)));
      }
    }
    return out;
  }

  std::filesystem::path Write(const std::filesystem::path& path) const {
    WriteFile(path, Build());
    return path;
  }
};

}  // namespace corvane::testing
