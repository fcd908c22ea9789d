/*
 * Takes the patient's sex and birthdate out of the first EDF file's patient text and puts them
 * into the form's fields. The text is split at spaces, and the second and third pieces go through
 * strict parsers that give nullopt for whatever they do not accept. The two values are judged
 * separately, so one can be taken while the other keeps its default. Each value not taken leads to
 * a warning that quotes the patient text and gives the reason.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edf/edf_dates.h"
#include "importer/details.h"
#include "importer/stages.h"
#include "raw/dates.h"
#include "util/calendar.h"
#include "util/text.h"

namespace corvane::importer {

namespace {

// Order matters: MonthOf returns the position in this table plus one as the month number.
constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Compares in upper case, so "Mar" becomes "MAR", found at index 2, and gives 3. Full names such
// as "March" fail the length test.
std::optional<std::int64_t> MonthOf(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (std::size_t i = 0; i < std::size(kMonths); ++i) {
    if (kMonths[i] == upper) return static_cast<std::int64_t>(i) + 1;
  }
  return std::nullopt;
}

// The "dd-MMM-yyyy" subfield as "MM/DD/YYYY" when it names a day from 1900 up to today.
std::optional<std::string> Birthdate(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '-');
  if (pieces.size() != 3 || pieces[2].size() != 4) return std::nullopt;
  const auto day = ParseDigits(pieces[0], 2), month = MonthOf(pieces[1]),
             year = ParseDigits(pieces[2], 4);
  if (!day || !month || !year || *year < 1900) return std::nullopt;
  const std::optional<std::int64_t> number = DayNumber(*year, *month, *day);
  const std::chrono::year_month_day today = LocalToday();
  const std::optional<std::int64_t> now =
      DayNumber(int(today.year()), unsigned(today.month()), unsigned(today.day()));
  // Both dates are compared as day numbers, so a birthdate of today passes and tomorrow's does
  // not.
  if (!number || !now || *number > *now) return std::nullopt;
  std::string date = edf::convertdate(text);
  // The converted text is read back and must give the same day number, so the form never receives
  // a date that differs from the one checked above.
  if (raw::rawdateofbirth(date) != *number) return std::nullopt;
  return date;
}

std::optional<std::string> Sex(std::string_view text) {
  if (text == "M" || text == "m") return std::string("M");
  if (text == "F" || text == "f") return std::string("F");
  return std::nullopt;
}

// The subfield `index` of the patient field, stripped; empty when there is none.
std::string_view Subfield(const std::vector<std::string_view>& sub, std::size_t index) {
  return index < sub.size() ? Strip(sub[index]) : std::string_view();
}

// Why subfield `index` ("sex", "birthdate") of the patient field `sub` gives nothing: "its sex
// subfield is "X", not M or F".
std::string Why(const std::vector<std::string_view>& sub, std::size_t index, std::string_view what,
                std::string_view wanted) {
  const std::string name = "its " + std::string(what) + " subfield";
  if (sub.size() < 3) return "it has no " + std::string(what) + " subfield";
  const std::string_view text = Subfield(sub, index);
  if (text.empty()) return name + " is empty";
  return name + " is \"" + std::string(text) + "\", not " + std::string(wanted);
}

}  // namespace

FilePatient FileSexAndBirthdate(const UserInfo& uinfo) {
  // Subfields at single spaces: code, sex, birthdate, name.
  const std::vector<std::string_view> sub = Split(uinfo.patient, ' ');
  // With fewer than three pieces neither value is taken: "X F" gives no sex although F stands
  // second. Why tests the same limit.
  if (sub.size() < 3) return {};
  return {.sex = Sex(Subfield(sub, 1)), .birthdate = Birthdate(Subfield(sub, 2))};
}

void TakePatientFromFile(FrontEnd& fe, const PassOptions& opts,
                         const std::filesystem::path& first_file, UserInfo& uinfo) {
  if (!opts.patient_from_file) return;
  const FilePatient said = FileSexAndBirthdate(uinfo);
  // Split the same way as in FileSexAndBirthdate, so indexes 1 and 2 passed to Why name the pieces
  // that were judged there.
  const std::vector<std::string_view> sub = Split(uinfo.patient, ' ');
  const std::string where = Quoted(first_file) + ": the patient field \"" + uinfo.patient + "\"";
  if (said.sex) {
    uinfo.usex = *said.sex;
  } else {
    fe.ReportWarning(where + " gives no sex (" + Why(sub, 1, "sex", "M or F") +
                     "), so the recording keeps the default sex " + uinfo.usex + ".");
  }
  if (said.birthdate) {
    uinfo.ubdate = *said.birthdate;
  } else {
    fe.ReportWarning(where + " gives no birthdate (" +
                     Why(sub, 2, "birthdate", "a past date such as 02-MAR-1979") +
                     "), so the recording keeps the default birthdate " + uinfo.ubdate + ".");
  }
}

}  // namespace corvane::importer
