/*
 * Hands each line to one process-wide sink under a single mutex that also guards replacing it, so
 * SetDiagnosticSink waits until a running sink call has returned.
 */
#include "util/diagnostics.h"

#include <mutex>
#include <utility>

namespace corvane {

namespace {

DiagnosticSink& Sink() {
  static DiagnosticSink sink;
  return sink;
}

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void Diagnose(std::string_view line) {
  std::lock_guard<std::mutex> held(Lock());
  if (Sink()) Sink()(line);
}

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard<std::mutex> held(Lock());
  return std::exchange(Sink(), std::move(sink));
}

}  // namespace corvane
