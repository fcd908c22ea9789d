// Where the INI text a write makes goes: appended to a text, or handed on in pieces (to a file),
// so that a large text is never held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::settings {

class IniSink {
 public:
  // Takes the pieces it is handed; false stops the writing.
  using Write = std::function<bool(std::string_view)>;

  // Appends everything to *text.
  explicit IniSink(std::string* text) : text_(text) {}
  // Hands the text to `write` in pieces of about `piece` bytes; a text of `piece` bytes or more
  // goes on by itself, without a copy. Once `write` returns false, nothing more is handed on.
  explicit IniSink(Write write, std::size_t piece = std::size_t{1} << 20)
      : text_(&buffer_), write_(std::move(write)), piece_(piece) {
    buffer_.reserve(piece_);
  }
  IniSink(const IniSink&) = delete;
  IniSink& operator=(const IniSink&) = delete;

  void Append(std::string_view text) {
    if (write_ && text_->size() + text.size() >= piece_)
      Spill(text);
    else
      text_->append(text);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }

  // Room for `n` more bytes, made once, when everything goes to a text.
  void Reserve(std::size_t n) {
    if (!write_) text_->reserve(text_->size() + n);
  }

  // Hands on what is left; true when every piece was taken.
  bool Finish() {
    if (write_) Hand(std::exchange(buffer_, std::string()));
    return ok_;
  }

 private:
  void Spill(std::string_view text) {
    Hand(buffer_);
    buffer_.clear();
    if (text.size() >= piece_)
      Hand(text);
    else
      buffer_.append(text);
  }
  void Hand(std::string_view text) {
    if (ok_ && !text.empty()) ok_ = write_(text);
  }

  std::string buffer_;
  std::string* text_;
  Write write_;
  std::size_t piece_ = 0;
  bool ok_ = true;
};

}  // namespace corvane::settings
