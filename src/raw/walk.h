// Guards for walks along the chains of a RAW file (data chains and control chains), so that
// every walk ends on any file: a link that repeats a block already visited, or points outside
// the file, ends the walk, and so does reading more blocks or more bytes than the file could
// hold without overlap.
#pragma once

#include <cstdint>
#include <unordered_set>

namespace corvane::raw {

class ChainWalk {
 public:
  // `file_size` bounds the walk; `header_size` is the size of one block header of the chain.
  ChainWalk(std::uint64_t file_size, std::uint32_t header_size)
      : file_size_(file_size), max_blocks_(file_size / header_size + 1) {}

  // Enters the block at `offset` (the chain's start or a followed link). False when the walk
  // must end instead: the block was entered before, or more blocks than fit in the file.
  bool Enter(std::uint64_t offset) {
    if (visited_.size() >= max_blocks_) return false;
    return visited_.insert(offset).second;
  }

  // Follows a next link to `offset` (not 0). False when the walk must end: the link points
  // outside the file or Enter refuses it.
  bool Follow(std::uint64_t offset) { return offset < file_size_ && Enter(offset); }

  // Accounts for `n` bytes read along the walk. False when the walk would have read more bytes
  // than the file holds, which only overlapping blocks can cause; the walk then ends.
  bool Spend(std::uint64_t n) {
    if (n > file_size_ - spent_) return false;
    spent_ += n;
    return true;
  }

 private:
  std::uint64_t file_size_;
  std::uint64_t max_blocks_;
  std::uint64_t spent_ = 0;
  std::unordered_set<std::uint64_t> visited_;
};

}  // namespace corvane::raw
