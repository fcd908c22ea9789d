// The busy notice: a small window showing a message while the caller works without running a
// message loop (the recording being written).
#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

namespace corvane::win {

// Opens a borderless window with a raised frame around `message`, centred on the screen, and
// draws it before the constructor returns, so it is on screen at once. The window goes with
// the object.
class BusyNotice {
 public:
  explicit BusyNotice(std::string_view message);
  ~BusyNotice();
  BusyNotice(const BusyNotice&) = delete;
  BusyNotice& operator=(const BusyNotice&) = delete;

  HWND window() const { return window_; }

  struct State;  // what the window draws

 private:
  std::unique_ptr<State> state_;
  HWND window_ = nullptr;
};

}  // namespace corvane::win
