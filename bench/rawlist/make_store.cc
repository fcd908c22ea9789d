// Writes a client store of RAW recordings for the catalogue benchmark: COUNT recordings (2,000
// by default) spread over 20 client folders, alternating two-channel (format 106) and
// four-channel (format 110) recordings of 10 seconds at 256 samples per second, each with a
// comment and site labels.
//
//   corvane-bench-make-store STORE [COUNT]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "raw/compat.h"
#include "raw/writer.h"
#include "util/calendar.h"

int main(int argc, char** argv) {
  // An option is never taken as the store to write: --help and -h print the usage, any other
  // word starting with "-" is a usage error.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s STORE [COUNT]\n", argv[0]);
    return 0;
  }
  if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && std::atoi(argv[2]) <= 0)) {
    std::fprintf(stderr, "usage: %s STORE [COUNT]\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  using namespace corvane::raw;
  const fs::path store = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
  constexpr int kClients = 20;
  constexpr std::size_t kSamples = 10 * 256;

  std::vector<std::int16_t> wave(kSamples);
  for (std::size_t i = 0; i < kSamples; ++i)
    wave[i] = static_cast<std::int16_t>((i * 37) % 2001 - 1000);
  const std::vector<double> scales{0.25, 0.5, 1.0, 0.06904};
  for (int n = 0; n < count; ++n) {
    const int client = n % kClients;
    char folder[32], name[48];
    std::snprintf(folder, sizeof folder, "Client%02d", client);
    std::snprintf(name, sizeof name, "IMPORT%06d.RAW", n);
    fs::create_directories(store / folder);
    const std::size_t nch = n % 2 == 0 ? 2 : 4;
    std::vector<ChannelSamples> data(nch, ChannelSamples{wave});
    const ClientRecord user{folder,
                            "Bench Client",
                            *corvane::DayNumber(1970 + client, 1, 1),
                            "F",
                            *corvane::DayNumber(2008, 1 + n % 12, 1 + n % 28),
                            3600.0 * (n % 24)};
    const std::string comment = "session " + std::to_string(n);
    std::string error;
    if (create_pseudo_file(store / folder / name, 256, data, comment, kDefaultSites, scales, user,
                           &error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  std::printf("%d recordings in %s\n", count, store.string().c_str());
  return 0;
}
