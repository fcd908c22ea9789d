/*
 * Numbers binders from one atomic counter; fetch_add returns the old value, so the first gets 100.
 */
#include "gui/command.h"

#include <atomic>

namespace corvane::gui {

int NextCommandNumber() {
  static std::atomic<int> next{100};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace corvane::gui
