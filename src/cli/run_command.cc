#include "cli/run_command.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "cli/exit_status.h"
#include "cli/standard_output.h"
#include "util/warning.h"

namespace corvane::cli {

namespace {

// "corvane raw partial": the program and the words of the command.
std::string CommandName(const CLI::App* command) {
  std::string words;
  for (const CLI::App* c = command; c != nullptr && c->get_parent() != nullptr; c = c->get_parent())
    words = " " + c->get_name() + words;
  return "corvane" + words;
}

int Run(const CLI::App* command, const Runner& run) {
  // The libraries' diagnostic lines, on standard output in order with the command's own.
  PrintDiagnostics();
  // The libraries' warnings, on standard error under the command's name.
  SetWarningHandler([name = CommandName(command)](std::string_view text) {
    std::fprintf(stderr, "%s: warning: %.*s\n", name.c_str(), static_cast<int>(text.size()),
                 text.data());
  });
  try {
    return Finish(run());
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane: %s\n", e.what());
    return kExitInternal;
  }
}

}  // namespace

int RunParsedCommand(const Registry& reg) {
  for (const auto& [command, run] : reg.runners()) {
    if (command->parsed()) return Run(command, run);
  }
  std::fprintf(stderr, "corvane: no command given; see corvane --help\n");
  return kExitCommandLine;
}

}  // namespace corvane::cli
