// corvane-bench-edflib FILE.edf: the peer. Reads the first ordinary signal's digital samples
// with EDFlib, as a converter built on it would, and prints their count and sum.
#include <edflib.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-bench-edflib FILE.edf\n");
    return 2;
  }
  auto hdr = std::make_unique<edf_hdr_struct>();
  if (edfopen_file_readonly(argv[1], hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
    std::fprintf(stderr, "%s: EDFlib cannot open it (error %d)\n", argv[1], hdr->filetype);
    return 1;
  }
  if (hdr->edfsignals < 1) return 1;
  std::vector<int> samples(static_cast<std::size_t>(hdr->signalparam[0].smp_in_file));
  const int n =
      edfread_digital_samples(hdr->handle, 0, static_cast<int>(samples.size()), samples.data());
  edfclose_file(hdr->handle);
  if (n < 0) return 1;
  long long sum = 0;
  for (int i = 0; i < n; ++i) sum += samples[static_cast<std::size_t>(i)];
  std::printf("%d samples, sum %lld\n", n, sum);
  return 0;
}
