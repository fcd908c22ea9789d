// Room for many short texts made one after the other and kept together until the arena goes:
// one allocation per 64 KiB instead of one per text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::settings {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // The source is left empty; the texts stay where they are.
  Arena(Arena&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        next_(std::exchange(other.next_, nullptr)),
        left_(std::exchange(other.left_, 0)) {
    other.blocks_.clear();
  }
  Arena& operator=(Arena&& other) noexcept {
    if (this != &other) {
      blocks_ = std::move(other.blocks_);
      other.blocks_.clear();
      next_ = std::exchange(other.next_, nullptr);
      left_ = std::exchange(other.left_, 0);
    }
    return *this;
  }

  // Room for `n` bytes, valid as long as the arena.
  char* Allocate(std::size_t n) {
    if (n > kBlock / 4) return blocks_.emplace_back(std::unique_ptr<char[]>(new char[n])).get();
    if (n > left_) {
      next_ = blocks_.emplace_back(std::unique_ptr<char[]>(new char[kBlock])).get();
      left_ = kBlock;
    }
    char* at = next_;
    next_ += n;
    left_ -= n;
    return at;
  }

  // A copy of `text` in the arena, with A-Z lowered.
  std::string_view Lower(std::string_view text) {
    char* at = Allocate(text.size());
    std::transform(text.begin(), text.end(), at,
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return std::string_view(at, text.size());
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace corvane::settings
