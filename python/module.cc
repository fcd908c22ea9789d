// corvane._corvane: the C++ half of the Python module `corvane` (see corvane/__init__.py, which
// holds the public names). It reads recordings with the RAW library and runs `corvane import`
// itself, the command line's own code, so Python gets the same checks, messages and statuses.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <tuple>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "raw/recording.h"
#include "util/path_text.h"
#include "util/text.h"
#include "util/warning.h"

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#else
#include <unistd.h>
#endif

namespace py = pybind11;

namespace {

// A failure with the command line's message and exit status; raised in Python as
// corvane.Error.
struct ModuleError {
  std::string message;
  int status;
};

// Standard output and standard error (the file descriptors, which the command's C stdio output
// goes to) sent to temporary files while the object lives; Finish() gives back what was written.
class CapturedOutput {
 public:
  CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    Redirect(stdout, &out_);
    Redirect(stderr, &err_);
  }
  ~CapturedOutput() { Finish(); }

  // Restores the streams; (standard output, standard error) written meanwhile.
  std::pair<std::string, std::string> Finish() {
    std::fflush(stdout);
    std::fflush(stderr);
    return {Restore(stdout, &out_), Restore(stderr, &err_)};
  }

 private:
  struct Stream {
    std::FILE* temp = nullptr;
    int saved = -1;
  };

  static void Redirect(std::FILE* stream, Stream* s) {
    s->temp = std::tmpfile();
    if (s->temp == nullptr) return;  // not captured: the text goes where it always goes
    s->saved = dup(fileno(stream));
    if (s->saved < 0 || dup2(fileno(s->temp), fileno(stream)) < 0) {
      std::fclose(s->temp);
      s->temp = nullptr;
    }
  }

  static std::string Restore(std::FILE* stream, Stream* s) {
    if (s->temp == nullptr) return std::string();
    dup2(s->saved, fileno(stream));
    close(s->saved);
    std::string text;
    std::rewind(s->temp);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, s->temp)) > 0;) text.append(buf, n);
    std::fclose(s->temp);
    s->temp = nullptr;
    return text;
  }

  Stream out_, err_;
};

std::string Text(std::string_view latin1) {
  return corvane::Latin1ToUtf8(latin1);
}

// The recording at `path` as a dict of the Recording's fields; dates as numbers for the Python
// side to make into date objects.
py::dict ReadRaw(const std::string& path) {
  auto file = corvane::RandomAccessFile::Open(corvane::PathFromUtf8(path));
  if (!file) throw ModuleError{file.error().message, corvane::raw::kReadFailed};
  auto rec = corvane::raw::ReadRecording(*file);
  if (!rec) throw ModuleError{rec.error().message, rec.error().code};

  std::size_t samples = 0;
  for (const auto& c : rec->counts) samples = std::max(samples, c.size());
  // Channels shorter than the longest (which the writer never makes) are padded with zeros.
  py::array_t<std::int16_t> counts({rec->counts.size(), samples});
  auto view = counts.mutable_unchecked<2>();
  for (std::size_t c = 0; c < rec->counts.size(); ++c)
    for (std::size_t i = 0; i < samples; ++i)
      view(static_cast<py::ssize_t>(c), static_cast<py::ssize_t>(i)) =
          i < rec->counts[c].size() ? rec->counts[c][i] : std::int16_t{0};

  py::list sites, events;
  for (const std::string& s : rec->sites) sites.append(Text(s));
  for (const corvane::raw::Event& e : rec->events)
    events.append(
        py::make_tuple(e.kind, e.time, e.text ? py::object(py::str(Text(*e.text))) : py::none()));
  py::dict d;
  d["counts"] = counts;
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

// Builds the `import` command exactly as the program does.
CLI::App* ImportCommand(CLI::App& app, corvane::cli::Registry& reg) {
  app.allow_windows_style_options(false);
  corvane::cli::RegisterImportCommands(app, reg);
  return app.get_subcommand("import");
}

// The long option names `corvane import` accepts, such as "--out".
std::vector<std::string> ImportOptions() {
  CLI::App app;
  corvane::cli::Registry reg;
  std::vector<std::string> names;
  for (const CLI::Option* o : ImportCommand(app, reg)->get_options()) {
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  }
  return names;
}

// Runs `corvane import ARGS...`: (exit status, standard output, standard error).
std::tuple<int, std::string, std::string> RunImport(const std::vector<std::string>& args) {
  CLI::App app;
  corvane::cli::Registry reg;
  CLI::App* import = ImportCommand(app, reg);
  std::vector<std::string> argv{"corvane", "import"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<const char*> cargv;
  for (const std::string& a : argv) cargv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(cargv.size()), cargv.data());
  } catch (const CLI::ParseError& e) {
    return {2, std::string(), std::string(e.what())};
  }
  int status = 2;
  CapturedOutput capture;
  for (const auto& [command, run] : reg.runners()) {
    if (command != import) continue;
    try {
      status = run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "corvane: %s\n", e.what());
      status = 70;
    }
  }
  auto [out, err] = capture.Finish();
  return {status, out, err};
}

}  // namespace

PYBIND11_MODULE(_corvane, m) {
  m.doc() = "The C++ half of the corvane module; use the names of `corvane` itself.";
  // The libraries' diagnostic lines on standard output and their warnings on standard error,
  // where a run of the command captures them.
  corvane::cli::PrintDiagnostics();
  corvane::SetWarningHandler([](std::string_view text) {
    std::fprintf(stderr, "corvane: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  });
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ModuleError& e) {
      py::object error = py::module_::import("corvane").attr("Error");
      PyErr_SetObject(error.ptr(), error(e.message, e.status).ptr());
    }
  });
  m.def("read_raw", &ReadRaw, py::arg("path"),
        "The recording at `path` (UTF-8 text) as a dict of the Recording's fields.");
  m.def("import_options", &ImportOptions, "The long options `corvane import` accepts.");
  m.def("run_import", &RunImport, py::arg("args"),
        "Runs `corvane import ARGS...`; returns (exit status, standard output, standard error).");
}
