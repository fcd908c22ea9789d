/*
 * Fills the places of a text in a single pass from left to right, so a % inside an inserted value
 * is not taken for a place.
 */
#include "form/texts.h"

#include <cstddef>
#include <vector>

namespace corvane::form::texts {

std::string Filled(std::string_view text, std::initializer_list<std::string_view> args,
                   std::string_view count) {
  const std::vector<std::string_view> values(args);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // One digit is read: "%12" is place 1 followed by "2".
    if (text[i] == '%' && next >= '1' && next <= '9' &&
        static_cast<std::size_t>(next - '1') < values.size()) {
      out += values[static_cast<std::size_t>(next - '1')];
      ++i;
    } else if (text[i] == '%' && next == 'n' && !count.empty()) {
      out += count;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace corvane::form::texts
