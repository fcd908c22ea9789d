// corvane edf info FILE [--json]: what an EDF file holds and what the converter takes from it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "edf/edf_reader.h"
#include "importer/details.h"
#include "importer/pass.h"
#include "sites/sites.h"
#include "util/error.h"
#include "util/path_text.h"
#include "util/random_access_file.h"
#include "util/text.h"

namespace corvane::cli {

namespace {

// Keys in the order written, which is the order of the header.
using json = nlohmann::ordered_json;

constexpr int kExitUnreadable = 1;  // cannot be read, or malformed
constexpr int kExitNotEdf = 3;      // not an EDF file (BDF, other formats)

struct EdfInfoOptions {
  std::string file;
  bool json = false;
};

std::int64_t SampleCount(const edf::EdfHeader& h, std::int64_t samples_per_record) {
  return h.record_count > 0 ? h.record_count * samples_per_record : 0;
}

// The signals as the channel resolver sees them.
sites::FileSignals SignalsOf(const std::string& file, const edf::EdfHeader& h) {
  sites::FileSignals fs{.file = file, .label_fields = {}};
  for (const edf::EdfSignalHeader& s : h.signals) fs.label_fields.push_back(s.sites);
  return fs;
}

// A signal's canonical name; empty for an annotation signal, which is never a channel.
std::string NameOf(const edf::EdfSignalHeader& s) {
  return edf::IsAnnotationSignal(s.sites) ? std::string() : sites::CanonicalName(s.sites);
}

std::string RateText(std::optional<double> rate) {
  if (!rate) return "unknown rate (record duration 0 or unreadable)";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g Hz", *rate);
  return buf;
}

json HeaderJson(const std::string& file, const edf::EdfHeader& h) {
  json signals = json::array();
  for (std::size_t i = 0; i < h.signals.size(); ++i) {
    const edf::EdfSignalHeader& s = h.signals[i];
    const std::optional<double> rate = h.SignalRate(i);
    signals.push_back({
        {"label_field", s.sites},
        {"label", s.label},
        {"name", NameOf(s)},
        {"annotations", edf::IsAnnotationSignal(s.sites)},
        {"transducer", s.transducer},
        {"unit", s.unit},
        {"physical_min", s.phys_min},
        {"physical_max", s.phys_max},
        {"digital_min", s.dig_min},
        {"digital_max", s.dig_max},
        {"prefilters", s.prefilters},
        {"samples_per_record", s.samples_per_record},
        {"rate", rate ? json(*rate) : json(nullptr)},
        {"samples", SampleCount(h, s.samples_per_record)},
    });
  }
  return {
      {"file", file},
      {"file_size", h.file_size},
      {"version", h.version},
      {"patient", h.patient},
      {"recording", h.recording},
      {"start_date", h.start_date},
      {"start_time", h.start_time},
      {"header_bytes", h.header_bytes},
      {"reserved", h.reserved},
      {"data_records", h.record_count},
      {"record_duration", h.record_duration ? json(*h.record_duration) : json(nullptr)},
      {"signals", signals},
      {"sites", sites::SitesAvailable(SignalsOf(file, h))},
  };
}

// The header's own count and what was done, for a file whose records were counted from its
// size; nothing for any other.
void AddRecordsCounted(const edf::EdfHeader& h, json& out) {
  if (!h.counted_from_size) return;
  out["data_records_declared"] = h.declared_records;
  out["data_bytes_left_out"] = h.left_out_bytes;
  out["warnings"] = json::array({edf::RecordsCounted(h)});
}

// What the converter takes from a file imported alone: its default signal (sites::DefaultSignal),
// with the scale the converter stores for it (ReadEDFGain: physMax / digMax, mended for an
// asymmetric range and converted to µV per count), and the start and patient facts.
struct Taken {
  edf::EdfFacts info;
  std::vector<std::string> labels;    // every signal's label (the label rule)
  std::optional<std::size_t> signal;  // nullopt when the file declares no signals
  double scale = 0;                   // of `signal`
};

// What the converter takes, from the header alone.
Result<Taken> ReadTaken(const std::filesystem::path& path, const edf::EdfHeader& header) {
  auto facts = edf::ReadEDFFacts(path, header);
  if (!facts) return std::unexpected(facts.error());
  Taken taken{.info = *std::move(facts), .labels = {}, .signal = {}, .scale = 0};
  for (const edf::EdfSignalHeader& s : header.signals) taken.labels.push_back(s.label);
  auto signal = sites::DefaultSignal(path, header, /*first_file=*/true);
  if (!signal) return std::unexpected(signal.error());
  taken.signal = *signal;
  if (!taken.signal) return taken;
  auto gain = edf::ReadEDFGain(path, header, *taken.signal);
  if (!gain) return std::unexpected(gain.error());
  taken.scale = gain->scale;
  return taken;
}

json ConverterJson(const edf::EdfHeader& h, const Taken& t) {
  if (!t.signal) return {{"signal", nullptr}, {"labels", t.labels}};
  const std::int64_t per_record = h.signals[*t.signal].samples_per_record;
  const std::optional<double> rate = h.SignalRate(*t.signal);
  return {
      {"signal", *t.signal + 1},
      {"label", t.labels[*t.signal]},
      {"labels", t.labels},
      {"samples", SampleCount(h, per_record)},
      {"rate", rate ? json(*rate) : json(nullptr)},
      {"scale", t.scale},
      {"startdate", t.info.startdate},
      {"starttime", t.info.starttime},
  };
}

void PrintHeader(const std::string& file, const edf::EdfHeader& h) {
  std::printf("file: %s\n", file.c_str());
  std::printf("size: %llu bytes\n", static_cast<unsigned long long>(h.file_size));
  std::printf("version: %s\n", h.version.c_str());
  std::printf("patient: %s\n", h.patient.c_str());
  std::printf("recording: %s\n", h.recording.c_str());
  std::printf("start date: %s\n", h.start_date.c_str());
  std::printf("start time: %s\n", h.start_time.c_str());
  std::printf("header bytes: %lld\n", static_cast<long long>(h.header_bytes));
  std::printf("reserved: %s\n", h.reserved.c_str());
  std::printf("data records: %lld", static_cast<long long>(h.record_count));
  if (h.counted_from_size) {
    std::printf(" (counted from the file size; the header says %lld)",
                static_cast<long long>(h.declared_records));
  }
  std::printf("\n");
  std::printf("record duration: %s s\n", h.record_duration_text.c_str());
  std::printf("signals: %zu\n", h.signals.size());
  for (std::size_t i = 0; i < h.signals.size(); ++i) {
    const edf::EdfSignalHeader& s = h.signals[i];
    std::printf(
        "  %zu. \"%s\" label \"%s\": %lld samples per record, %s, %lld samples, %s, "
        "physical %s..%s, digital %s..%s%s\n",
        i + 1, s.sites.c_str(), s.label.c_str(), static_cast<long long>(s.samples_per_record),
        RateText(h.SignalRate(i)).c_str(),
        static_cast<long long>(SampleCount(h, s.samples_per_record)),
        s.unit.empty() ? "no unit" : s.unit.c_str(), s.phys_min.c_str(), s.phys_max.c_str(),
        s.dig_min.c_str(), s.dig_max.c_str(),
        edf::IsAnnotationSignal(s.sites) ? " (annotations)"
                                         : (", name \"" + NameOf(s) + "\"").c_str());
  }
  std::string sites;
  for (const std::string& site : sites::SitesAvailable(SignalsOf(file, h)))
    sites += (sites.empty() ? "" : ", ") + site;
  std::printf("sites: %s\n", sites.empty() ? "none of C3-A1, C4-A2, P3-A1, P4-A2" : sites.c_str());
}

void PrintConverter(const edf::EdfHeader& h, const Taken& t) {
  if (!t.signal) {
    std::printf("converter takes: nothing (the file declares no signals)\n");
    return;
  }
  const std::int64_t per_record = h.signals[*t.signal].samples_per_record;
  std::printf("converter takes: signal %zu, label \"%s\"\n", *t.signal + 1,
              t.labels[*t.signal].c_str());
  std::printf("  samples: %lld\n", static_cast<long long>(SampleCount(h, per_record)));
  std::printf("  rate: %s\n", RateText(h.SignalRate(*t.signal)).c_str());
  std::printf("  scale: %.9g per count\n", t.scale);
  std::printf("  startdate: %s\n", t.info.startdate.c_str());
  std::printf("  starttime: %s\n", t.info.starttime.c_str());
}

// What the file says of the patient with --patient-from-file: the sex and birthdate the
// recording then takes, nullopt each where it keeps the default.
importer::FilePatient FromFile(const edf::EdfHeader& h) {
  importer::UserInfo u;
  u.patient = std::string(Strip(h.patient));
  return importer::FileSexAndBirthdate(u);
}

constexpr char kPatientGoesTo[] =
    "the IMPORT client file; the recording only with --patient-from-file";

json PatientJson(const edf::EdfHeader& h, const Taken& t) {
  const importer::FilePatient said = FromFile(h);
  return {
      {"bsex", t.info.bsex},
      {"bdate", t.info.bdate},
      {"goes_to", kPatientGoesTo},
      {"recording_with_patient_from_file",
       {{"sex", said.sex ? json(*said.sex) : json(nullptr)},
        {"birthdate", said.birthdate ? json(*said.birthdate) : json(nullptr)}}},
  };
}

// The patient's sex and birthdate, and where they go: the IMPORT client file always, the
// recording only with --patient-from-file (and only what is valid there).
void PrintPatient(const edf::EdfHeader& h, const Taken& t) {
  const importer::FilePatient said = FromFile(h);
  const importer::UserInfo defaults;
  std::printf("patient sex and birthdate, for %s:\n", kPatientGoesTo);
  std::printf("  bsex: %s\n", t.info.bsex.c_str());
  std::printf("  bdate: %s\n", t.info.bdate.c_str());
  std::printf(
      "  with --patient-from-file the recording takes: sex %s, birthdate %s\n",
      said.sex ? said.sex->c_str() : (defaults.usex + " (the default)").c_str(),
      said.birthdate ? said.birthdate->c_str() : (defaults.ubdate + " (the default)").c_str());
}

int RunEdfInfo(const EdfInfoOptions& opts) {
  auto header = edf::ReadEDFHeader(PathFromUtf8(opts.file));
  if (!header) {
    const importer::Failure told =
        importer::ExplainUnreadable({PathFromUtf8(opts.file)}, header.error().message);
    std::fprintf(stderr, "corvane edf info: %s\n%s\n", told.message.c_str(), told.hint.c_str());
    return kExitUnreadable;
  }
  if (!*header) {
    std::fprintf(stderr,
                 "corvane edf info: %s: not an EDF file (its version field is not \"0\"; BDF "
                 "and other formats are not converted).\nPick an EDF file.\n",
                 opts.file.c_str());
    return kExitNotEdf;
  }
  // The header alone: the samples are counted from it, never read, so a file of any size is
  // shown at once.
  auto data = ReadTaken(PathFromUtf8(opts.file), **header);

  if (opts.json) {
    json out = HeaderJson(opts.file, **header);
    AddRecordsCounted(**header, out);
    if (data) {
      out["converter"] = ConverterJson(**header, *data);
      out["patient_details"] = PatientJson(**header, *data);
    } else {
      out["converter"] = nullptr;
      out["error"] = data.error().message;
    }
    PrintOut(out.dump(2) + "\n");
  } else {
    PrintHeader(opts.file, **header);
    if (data) {
      PrintConverter(**header, *data);
      PrintPatient(**header, *data);
    }
  }
  if (const std::string counted = edf::RecordsCounted(**header); !counted.empty())
    std::fprintf(stderr, "corvane edf info: warning: %s: %s\n", opts.file.c_str(), counted.c_str());
  if (!data) {
    const std::string& why = data.error().message;
    // A read the system refused is the disk's fault, not the file's.
    const std::string next_step =
        IsReadError(why) ? importer::ExplainUnreadable({PathFromUtf8(opts.file)}, why).hint
                         : std::string("The converter cannot take this file; fix or re-export it.");
    std::fprintf(stderr, "corvane edf info: %s\n%s\n", why.c_str(), next_step.c_str());
    return kExitUnreadable;
  }
  return 0;
}

}  // namespace

void RegisterEdfCommands(CLI::App& app, Registry& reg) {
  CLI::App* edf = app.add_subcommand("edf", "Inspect EDF files.");
  edf->require_subcommand(1);
  auto opts = std::make_shared<EdfInfoOptions>();
  CLI::App* info = edf->add_subcommand(
      "info",
      "Show an EDF file's header, each signal's label, rate and sample count, and what the "
      "converter takes from it (the signal, its sample count, scale and start), and where the "
      "patient's sex and birthdate go (the IMPORT client file; the recording only with "
      "--patient-from-file).");
  info->add_option("FILE", opts->file, "EDF file")->required();
  info->add_flag("--json", opts->json, "Print JSON instead of text");
  info->footer(
      "Exit status: 0 shown; 1 the file cannot be read, is malformed or has nothing to convert; "
      "2 usage; 3 not an EDF file.");
  reg.Add(info, [opts] { return RunEdfInfo(*opts); });
}

}  // namespace corvane::cli
