// A bounds-checked cursor over a byte span.
//
// Every Read* returns false, and leaves the cursor where it was, when fewer bytes remain than
// the value needs. Positions are 64-bit and absolute: `base` is the file offset of the span's
// first byte, so messages can name the byte offset in the file.
#pragma once

#include <cstdint>

#include "util/coding.h"

namespace corvane {

class ByteReader {
 public:
  explicit ByteReader(ByteSpan data, std::uint64_t base = 0) : data_(data), base_(base) {}

  std::uint64_t position() const { return base_ + pos_; }
  std::uint64_t remaining() const { return data_.size() - pos_; }
  bool empty() const { return pos_ == data_.size(); }

  // Moves to absolute position `pos`; false when it lies outside [base, base + size].
  bool Seek(std::uint64_t pos) {
    if (pos < base_ || pos - base_ > data_.size()) return false;
    pos_ = static_cast<std::size_t>(pos - base_);
    return true;
  }
  bool Skip(std::uint64_t n) {
    if (n > remaining()) return false;
    pos_ += static_cast<std::size_t>(n);
    return true;
  }
  bool ReadBytes(std::uint64_t n, ByteSpan* out) {
    if (n > remaining()) return false;
    *out = data_.subspan(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return true;
  }
  bool ReadU8(std::uint8_t* v) {
    if (remaining() < 1) return false;
    *v = data_[pos_++];
    return true;
  }
  bool ReadU16(std::uint16_t* v) { return Read(2, v, DecodeFixed16); }
  bool ReadI16(std::int16_t* v) { return Read(2, v, DecodeInt16); }
  bool ReadU32(std::uint32_t* v) { return Read(4, v, DecodeFixed32); }
  bool ReadU64(std::uint64_t* v) { return Read(8, v, DecodeFixed64); }
  bool ReadF64(double* v) { return Read(8, v, DecodeDouble); }

 private:
  template <typename T, typename F>
  bool Read(std::size_t n, T* v, F decode) {
    if (remaining() < n) return false;
    *v = decode(data_.data() + pos_);
    pos_ += n;
    return true;
  }

  ByteSpan data_;
  std::uint64_t base_;
  std::size_t pos_ = 0;
};

}  // namespace corvane
