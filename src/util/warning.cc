/*
 * Keeps one handler for the whole process, which Warn calls and SetWarningHandler replaces under
 * the same mutex.
 */
#include "util/warning.h"

#include <mutex>
#include <utility>

namespace corvane {

namespace {

WarningHandler& Handler() {
  static WarningHandler handler;
  return handler;
}

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void Warn(std::string_view text) {
  // Held during the call, so a handler must not itself call Warn.
  std::lock_guard<std::mutex> held(Lock());
  if (Handler()) Handler()(text);
}

void SetWarningHandler(WarningHandler handler) {
  std::lock_guard<std::mutex> held(Lock());
  Handler() = std::move(handler);
}

}  // namespace corvane
