// Diagnostic lines of the libraries: the progress and the reasons that the readers' `why`
// argument and the RAW library's `debugprint` flag ask for. A library never prints them; it
// hands each line to Diagnose, and a front end that shows them connects a sink (the command
// line connects its standard output). Without a sink the lines are dropped.
#pragma once

#include <functional>
#include <string_view>

namespace corvane {

// Where diagnostic lines go: called with one line at a time, without its line end.
using DiagnosticSink = std::function<void(std::string_view line)>;

// Hands `line` (without a line end) to the sink, if one is connected. Safe from any thread:
// the sink is called for one line at a time, so lines are never interleaved. A sink must not
// call Diagnose or SetDiagnosticSink itself.
void Diagnose(std::string_view line);

// Connects `sink` (an empty one drops every line, as when none was connected) and returns the
// sink it replaces, so that a caller can put it back.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

}  // namespace corvane
