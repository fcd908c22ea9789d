// The six fields of the import details form, top to bottom: the one list every front end and
// the pass walk when they show, fill, strip or copy the form's fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "importer/userinfo.h"

namespace corvane::importer {

struct FormField {
  std::string_view label;        // as the form shows it
  std::string UserInfo::*field;  // the record's field it edits
  int width_chars;               // display width of the entry; longer texts can still be typed
  std::string_view object_name;  // the field's own name (the desktop form's entry is so named)
};

inline constexpr std::array<FormField, 6> kFormFields = {{
    {"Destination filename", &UserInfo::filename, 120, "filename"},
    {"User code ID", &UserInfo::ucode, 32, "ucode"},
    {"User fullname", &UserInfo::uname, 64, "uname"},
    {"Birthdate (MM/DD/YYYY)", &UserInfo::ubdate, 12, "ubdate"},
    {"Biological sex (M/F)", &UserInfo::usex, 2, "usex"},
    {"Comment", &UserInfo::comment, 70, "comment"},
}};

// The row of kFormFields that edits `field`; kFormFields.size() for a field the form lacks.
constexpr std::size_t FormFieldIndex(std::string UserInfo::*field) {
  for (std::size_t i = 0; i < kFormFields.size(); ++i) {
    if (kFormFields[i].field == field) return i;
  }
  return kFormFields.size();
}

}  // namespace corvane::importer
