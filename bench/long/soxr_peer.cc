// corvane-bench-long-soxr FILE.edf LABEL: the peer of a resampled import. Maps the file, gathers
// the signal whose label contains LABEL from every record and resamples it to 256 Hz in one
// libsoxr call (high quality, no dither); prints the number of samples made. Nothing is written.
#include <soxr.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "mapped_edf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvane-bench-long-soxr FILE.edf LABEL\n");
    return 2;
  }
  std::vector<std::int16_t> in;
  double rate = 0;
  if (!corvane_bench::GatherSignal(argv[1], argv[2], &in, &rate)) return 1;
  const double out_rate = 256;
  std::vector<std::int16_t> out(static_cast<std::size_t>(in.size() * out_rate / rate) + 2);
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  std::size_t used = 0, made = 0;
  if (soxr_oneshot(rate, out_rate, 1, in.data(), in.size(), &used, out.data(), out.size(), &made,
                   &io, &q, nullptr) != nullptr) {
    std::fprintf(stderr, "%s: libsoxr failed\n", argv[1]);
    return 1;
  }
  std::printf("%zu\n", made);
  return 0;
}
