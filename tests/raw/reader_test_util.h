// Helpers shared by the RAW reader tests: a built image written to a temporary file and opened.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/raw_builder.h"
#include "support/temp_dir.h"
#include "util/file.h"

namespace corvane::raw {

// Writes `bytes` to `dir`/`name` and opens it.
inline RandomAccessFile WriteAndOpen(const corvane::testing::TempDir& dir, const Bytes& bytes,
                                     const std::string& name = "x.raw") {
  corvane::testing::WriteFile(dir / name, bytes);
  auto f = RandomAccessFile::Open(dir / name);
  EXPECT_TRUE(f.has_value());
  return std::move(*f);
}

}  // namespace corvane::raw
