// The small text parsers: compact GUID texts both ways, RAW and EDF date texts, store date
// codes. A GUID made from 16 input bytes must survive the round trip through its compact text.
#include <cstdio>
#include <cstdlib>

#include "edf/edf_dates.h"
#include "fuzz_input.h"
#include "raw/dates.h"
#include "store/datecode.h"
#include "store/guid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto x = store::xconvert(text)) {
    if (x->size() != 26) std::abort();
    if (!store::convertx(*x)) std::abort();
  }
  (void)store::convertx(text);
  if (size >= 16) {
    char g[39];
    std::snprintf(g, sizeof g,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data[0],
                  data[1], data[2], data[3], data[4], data[5], data[6], data[7], data[8], data[9],
                  data[10], data[11], data[12], data[13], data[14], data[15]);
    const auto x = store::xconvert(g);
    if (!x) std::abort();
    const auto back = store::convertx(*x);
    if (!back || *back != g) std::abort();
  }

  (void)raw::rawdateofbirth(text);
  (void)raw::rawdatetime(text);
  (void)raw::_rawdb(text);
  (void)edf::convertdate(text);
  (void)edf::convertdotdate(text);
  (void)edf::convertdottime(text);
  if (auto r = store::reformat_date(text); r && *r) (void)store::datecode(**r);
  (void)store::datecode(text);
  return 0;
}
