#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "util/warning.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

// Windows hands narrow programs their arguments in the ANSI code page, which cannot spell every
// file name. Every text in this program is UTF-8: take the arguments from the UTF-16 command
// line instead, and have the console show UTF-8.
std::vector<std::string> Utf8Arguments() {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    arg.resize(arg.size() - 1);  // the terminating NUL
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}

}  // namespace
#endif

namespace {

// Exit statuses of main itself, which no command uses.
constexpr int kExitInternal = 70;     // an unexpected exception
constexpr int kExitOutOfMemory = 71;  // an allocation failed
constexpr int kExitNoOutput = 74;     // standard output cannot be written
// A command line the parser refuses, whatever the command.
constexpr int kExitUsage = 2;

// "corvane raw partial": the program and the words of the command.
std::string CommandName(const CLI::App* command) {
  std::string words;
  for (const CLI::App* c = command; c != nullptr && c->get_parent() != nullptr; c = c->get_parent())
    words = " " + c->get_name() + words;
  return "corvane" + words;
}

int OutOfMemory() {
  // Nothing is allocated here: the message is a fixed text.
  std::fputs(
      "corvane: out of memory: the computer could not give the memory this command needs.\n"
      "Close other programs, or raise the memory limit (ulimit -v), and run it again. No file "
      "was changed.\n",
      stderr);
  return kExitOutOfMemory;
}

// The help or the version text, printed through PrintOut so that a failure keeps its reason.
int Print(const CLI::App& app, const CLI::Error& e) {
  std::ostringstream text;
  const int status = app.exit(e, text);
  corvane::cli::PrintOut(text.str());
  return status;
}

// Checks that everything the command printed reached standard output. A command that did its
// work but could not print it (a full disk, a closed pipe) fails with kExitNoOutput; a command
// that failed keeps its own status, and the message says the output is incomplete too.
int Finish(int status) {
  const int failure = corvane::cli::StandardOutputFailure();
  if (failure == 0) return status;
  std::fprintf(
      stderr,
      "corvane: standard output cannot be written: %s. What the command printed there "
      "is incomplete (files it wrote are complete); send its output to a disk with free "
      "space, or to a program that reads all of it.\n",
      failure == corvane::cli::kFailedWithoutReason ? "a write failed" : std::strerror(failure));
  return status == 0 ? kExitNoOutput : status;
}

}  // namespace

int main(int argc, char** argv) try {
#ifdef SIGXFSZ
  // Over a file-size limit (ulimit -f) a write then fails with EFBIG, which the writers report
  // like any failed write, instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  // Standard output piped into a program that has ended: the write then fails with EPIPE,
  // which Finish reports, instead of the signal ending the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
  const std::vector<std::string> utf8_args = Utf8Arguments();
  std::vector<char*> utf8_argv;
  for (const std::string& a : utf8_args) utf8_argv.push_back(const_cast<char*>(a.c_str()));
  if (!utf8_argv.empty()) {
    argc = static_cast<int>(utf8_argv.size());
    utf8_argv.push_back(nullptr);
    argv = utf8_argv.data();
  }
#endif
  CLI::App app{
      "corvane: converts EDF recordings into Corvane RAW recordings, files them in the "
      "client store, and inspects recordings and settings files."};
  app.require_subcommand(1);
  // Arguments starting with "/" are paths on every platform, never Windows-style options
  // (CLI11 reads them as options on Windows unless told not to). Set before the subcommands
  // are added, which copy it.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "corvane 0.1.0");
  corvane::cli::Registry reg;
  corvane::cli::RegisterImportCommands(app, reg);
  corvane::cli::RegisterEdfCommands(app, reg);
  corvane::cli::RegisterExportCommands(app, reg);
  corvane::cli::RegisterRawCommands(app, reg);
  corvane::cli::RegisterStoreCommands(app, reg);
  corvane::cli::RegisterSettingsCommands(app, reg);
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
    return kExitUsage;
  }
  corvane::cli::PrintDiagnostics();
  for (const auto& [command, run] : reg.runners()) {
    if (command->parsed()) {
      // The libraries' warnings, on standard error under the command's name.
      corvane::SetWarningHandler([name = CommandName(command)](std::string_view text) {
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
  }
  std::fprintf(stderr, "corvane: no command given; see corvane --help\n");
  return kExitUsage;
} catch (const std::bad_alloc&) {
  return OutOfMemory();
}
