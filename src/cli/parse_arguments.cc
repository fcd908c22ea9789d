#include "cli/parse_arguments.h"

#include <sstream>

#include "cli/exit_status.h"
#include "cli/standard_output.h"

namespace corvane::cli {

namespace {

// The help or the version text, printed through PrintOut so that a failure keeps its reason.
int Print(const CLI::App& app, const CLI::Error& e) {
  std::ostringstream text;
  const int status = app.exit(e, text);
  PrintOut(text.str());
  return status;
}

}  // namespace

std::optional<int> ParseArguments(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return Finish(Print(app, e));
  } catch (const CLI::CallForAllHelp& e) {
    return Finish(Print(app, e));
  } catch (const CLI::CallForVersion& e) {
    return Finish(Print(app, e));
  } catch (const CLI::ParseError& e) {
    // Every other parse failure (a missing command, an unknown option, a missing argument, a
    // value that is not a number) is a usage error: the parser's message, then status 2.
    app.exit(e);
    return kExitCommandLine;
  }
  return std::nullopt;
}

}  // namespace corvane::cli
