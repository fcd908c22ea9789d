// Warnings of the libraries: what went wrong without making an operation fail (its result is
// still a success), and which the user must still be told. A front end installs a handler that
// shows them in its own way; without one, a warning goes to standard error.
#pragma once

#include <functional>
#include <string_view>

namespace corvane {

// Tells the user `text`, which names the file concerned and the cause. Safe from any thread.
void Warn(std::string_view text);

// Replaces the handler (null: back to standard error). Set before any work starts; a handler is
// called from whichever thread warns.
using WarningHandler = std::function<void(std::string_view text)>;
void SetWarningHandler(WarningHandler handler);

}  // namespace corvane
