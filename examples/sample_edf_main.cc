// corvane-sample-edf OUT.edf: writes the project's sample EDF recording to OUT.edf (replacing
// an earlier copy; the file is written whole or not at all).
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "examples/sample_edf.h"
#include "util/file.h"

int main(int argc, char** argv) {
  // An option is never taken as the file to write: --help and -h print the usage, any other
  // word starting with "-" is a usage error.
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help) {
    std::printf("usage: corvane-sample-edf OUT.edf\n");
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: corvane-sample-edf OUT.edf\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  auto writer = corvane::AtomicFileWriter::Create(out);
  if (!writer) {
    std::fprintf(stderr, "corvane-sample-edf: %s\nCheck that the folder exists and is writable.\n",
                 writer.error().message.c_str());
    return 1;
  }
  if (!writer->Append(corvane::examples::SampleEdfBytes())) {
    std::fprintf(stderr, "corvane-sample-edf: %s: write failed\n", out.string().c_str());
    return 1;
  }
  if (auto done = writer->Commit(); !done) {
    std::fprintf(stderr, "corvane-sample-edf: %s\n", done.error().message.c_str());
    return 1;
  }
  std::printf("%s\n", out.string().c_str());
  return 0;
}
