// The diagnostic lines the libraries give while an object lives: it connects a sink that keeps
// them, each followed by a line end, and puts the sink it replaced back when it goes.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "util/diagnostics.h"

namespace corvane::testing {

class DiagnosticLines {
 public:
  DiagnosticLines()
      : previous_(SetDiagnosticSink([this](std::string_view line) {
          std::lock_guard<std::mutex> held(lock_);
          (text_ += line) += '\n';
        })) {}
  ~DiagnosticLines() { SetDiagnosticSink(std::move(previous_)); }
  DiagnosticLines(const DiagnosticLines&) = delete;
  DiagnosticLines& operator=(const DiagnosticLines&) = delete;

  // The lines so far, and forgets them.
  std::string Take() {
    std::lock_guard<std::mutex> held(lock_);
    return std::exchange(text_, std::string());
  }

 private:
  std::mutex lock_;
  std::string text_;
  DiagnosticSink previous_;
};

}  // namespace corvane::testing
