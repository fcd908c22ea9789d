// Warnings of the libraries: what went wrong without making an operation fail (its result is
// still a success), and which the user must still be told. A library never prints them: a front
// end installs a handler that shows them in its own way; without one, a warning is dropped.
#pragma once

#include <functional>
#include <string_view>

namespace corvane {

// Tells the user `text`, which names the file concerned and the cause. Safe from any thread.
void Warn(std::string_view text);

// Replaces the handler (null: warnings are dropped). Set before any work starts; a handler is
// called from whichever thread warns, for one warning at a time.
using WarningHandler = std::function<void(std::string_view text)>;
void SetWarningHandler(WarningHandler handler);

}  // namespace corvane
