// The EDF reader over any file: the header record and the taken signal's samples.
#include <cstdlib>

#include "edf/compat.h"
#include "edf/edf_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const auto path = fuzz::WriteInput("in.edf", {data, size});
  const auto header = edf::ReadEDFHeader(path);
  const auto got = edf::GetDataFromEDF(path);
  if (got && *got) {
    const edf::EdfData& d = **got;
    // One signal taken: one sample array and one scale, no more samples than the file holds.
    std::size_t samples = 0;
    for (const auto& s : d.samples) samples += s.size();
    if (d.samples.size() > 1 || d.scales.size() != d.samples.size()) std::abort();
    if (samples > size / 2) std::abort();
    if (!header || !*header) std::abort();  // data read, so the header reads too
  }
  return 0;
}
