// The Python module as the conversion loop's front end: the files are picked once, the details
// form is answered once from import_edf's keyword arguments, and every later question is
// answered with Cancel, which ends the pass. The pass runs without the interpreter lock, so
// what it tells is kept, and Replay() hands it to Python afterwards, in order.
#pragma once

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/form_fields.h"
#include "importer/front_end.h"
#include "importer/userinfo.h"

namespace corvane::python {

// The answers to the details form, by row of importer::kFormFields; nullopt keeps the default.
using DetailAnswers = std::array<std::optional<std::string>, importer::kFormFields.size()>;

// A failure in words: what happened and what to do next.
struct Reported {
  std::string message;
  std::string hint;
};

class PythonFrontEnd : public importer::FrontEnd {
 public:
  // `debug`: the pass's lines go to sys.stdout; otherwise they are only kept (the last one
  // names a wrong structure).
  PythonFrontEnd(std::vector<std::filesystem::path> files, DetailAnswers answers, bool debug);

  std::vector<std::filesystem::path> PickFiles() override;
  std::optional<importer::UserInfo> EditDetails(const importer::UserInfo& defaults) override;
  void ShowBusy(std::string_view) override {}
  void CloseBusy() override {}
  void Print(std::string_view line) override;
  void ReportWarning(std::string_view what) override;
  void Written(const std::filesystem::path& path) override;
  bool ConfirmOverwrite(const std::filesystem::path& path) override;

  // Writes the kept lines to sys.stdout and issues the warnings as corvane.CorvaneWarning, in
  // the order the pass told them. Needs the interpreter lock; a warning the filters turn into
  // an error raises it (pybind11::error_already_set).
  void Replay();

  const importer::UserInfo& confirmed() const { return confirmed_; }
  const std::filesystem::path& existing() const { return existing_; }
  const std::string& last_line() const { return last_line_; }
  const std::vector<std::filesystem::path>& written() const { return written_; }

 private:
  struct Notice {
    bool warning;  // else a line for standard output
    std::string text;
  };

  const std::vector<std::filesystem::path> files_;
  const DetailAnswers answers_;
  const bool debug_;
  bool picked_ = false;
  bool answered_ = false;
  importer::UserInfo confirmed_;
  std::filesystem::path existing_;
  std::string last_line_;
  std::vector<std::filesystem::path> written_;
  std::mutex mutex_;  // guards notices_: the pass may warn from its worker threads
  std::vector<Notice> notices_;
};

}  // namespace corvane::python
