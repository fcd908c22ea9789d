// The records of a mapping's entries by position: addresses kept in chunks of 4,096, so that
// the list grows without moving what it holds, and without a second copy while it grows.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::settings {

class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  // The source is left empty.
  RecordList(RecordList&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
  }
  RecordList& operator=(RecordList&& other) noexcept {
    if (this != &other) {
      chunks_ = std::move(other.chunks_);
      other.chunks_.clear();
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  std::size_t size() const { return size_; }

  const char* operator[](std::size_t at) const { return chunks_[at >> kBits][at & kMask]; }
  const char*& operator[](std::size_t at) { return chunks_[at >> kBits][at & kMask]; }

  void push_back(const char* record) {
    if ((size_ & kMask) == 0) chunks_.emplace_back(new const char*[kChunk]);
    chunks_[size_ >> kBits][size_ & kMask] = record;
    ++size_;
  }

 private:
  static constexpr int kBits = 12;
  static constexpr std::size_t kChunk = std::size_t{1} << kBits, kMask = kChunk - 1;

  std::vector<std::unique_ptr<const char*[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace corvane::settings
