// corvane-bench-make-long-edf OUT.edf SIGNALS RATE SECONDS [--sparse]: writes an EDF of SIGNALS
// referential EEG signals (labelled "EEG FP1-REF", "EEG FP2-REF", ... in the 10-20 order, so
// sites such as C3-A1 resolve) at RATE samples a second, in SECONDS one-second records. Each
// signal is a mixture of rhythms with its own phase and a slow drift; the samples are
// deterministic, so the first N seconds of a longer file equal a file of N seconds.
//
// With --sparse only the header is written and the file is extended to its full size: the
// records read as zeros and take no disk space (a file declaring millions of records).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr const char* kLabels[] = {"FP1", "FP2", "F3", "F4", "C3", "C4", "P3",
                                   "P4",  "O1",  "O2", "F7", "F8", "T3", "T4",
                                   "T5",  "T6",  "FZ", "CZ", "PZ", "A1", "A2"};
constexpr int kMaxSignals = sizeof(kLabels) / sizeof(kLabels[0]);

void PutField(std::string* out, const std::string& text, std::size_t width) {
  out->append(text.substr(0, width));
  out->append(width - std::min(text.size(), width), ' ');
}

std::string Header(int signals, int rate, long records) {
  std::string h;
  PutField(&h, "0", 8);
  PutField(&h, "X X X X", 80);
  PutField(&h, "Startdate 16-SEP-2015 X X X", 80);
  PutField(&h, "16.09.15", 8);
  PutField(&h, "20.35.00", 8);
  PutField(&h, std::to_string(256 * (1 + signals)), 8);
  PutField(&h, "", 44);
  PutField(&h, std::to_string(records), 8);
  PutField(&h, "1", 8);
  PutField(&h, std::to_string(signals), 4);
  const auto each = [&](const std::string& text, std::size_t width) {
    for (int s = 0; s < signals; ++s) PutField(&h, text, width);
  };
  for (int s = 0; s < signals; ++s) PutField(&h, std::string("EEG ") + kLabels[s] + "-REF", 16);
  each("AgAgCl electrode", 80);
  each("uV", 8);
  each("-3276.8", 8);
  each("3276.7", 8);
  each("-32768", 8);
  each("32767", 8);
  each("HP:0.1Hz LP:75Hz", 80);
  each(std::to_string(rate), 8);
  each("", 32);
  return h;
}

// One second of every signal, little-endian int16, signal after signal. The rhythms are whole
// numbers of cycles a second, so a second's samples repeat and only the drift changes.
std::vector<std::int16_t> Second(int signals, int rate) {
  std::vector<std::int16_t> v(static_cast<std::size_t>(signals) * rate);
  for (int k = 0; k < signals; ++k) {
    for (int i = 0; i < rate; ++i) {
      const double t = static_cast<double>(i) / rate, pi2 = 2 * std::numbers::pi;
      const double x = 3000 * std::sin(pi2 * 10 * t + k) + 1500 * std::sin(pi2 * 3 * t + 2 * k) +
                       500 * std::sin(pi2 * 21 * t + 3 * k) + 200 * k;
      v[static_cast<std::size_t>(k) * rate + i] = static_cast<std::int16_t>(std::lround(x));
    }
  }
  return v;
}

int Usage(std::FILE* to, int status) {
  std::fprintf(to, "usage: corvane-bench-make-long-edf OUT.edf SIGNALS RATE SECONDS [--sparse]\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout, 0);
  const bool sparse = argc == 6 && std::strcmp(argv[5], "--sparse") == 0;
  if ((argc != 5 && !sparse) || argv[1][0] == '-') return Usage(stderr, 2);
  const int signals = std::atoi(argv[2]), rate = std::atoi(argv[3]);
  const long records = std::atol(argv[4]);
  if (signals < 1 || signals > kMaxSignals || rate < 1 || rate > 100000 || records < 1 ||
      records > 99999999)
    return Usage(stderr, 2);
  const std::string header = Header(signals, rate, records);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "%s: cannot be created\n", argv[1]);
    return 1;
  }
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  const std::vector<std::int16_t> second = Second(signals, rate);
  std::vector<unsigned char> record(second.size() * 2);
  for (long r = 0; ok && !sparse && r < records; ++r) {
    const int drift = static_cast<int>(r % 600) - 300;
    for (std::size_t i = 0; i < second.size(); ++i) {
      const auto v = static_cast<std::uint16_t>(second[i] + drift);
      record[2 * i] = static_cast<unsigned char>(v & 0xff);
      record[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  }
  ok = std::fclose(f) == 0 && ok;
  if (ok && sparse) {
    std::error_code ec;
    std::filesystem::resize_file(argv[1], header.size() + record.size() * records, ec);
    ok = !ec;
  }
  if (!ok) std::fprintf(stderr, "%s: write failed\n", argv[1]);
  return ok ? 0 : 1;
}
