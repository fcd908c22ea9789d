// corvane-import.exe: the Windows desktop converter. Shows the open-file dialog, converts the
// picked EDF files into a RAW recording in the client store, and asks again until the dialog
// is cancelled.
//
// Arguments: "DEBUG" anywhere turns on the diagnostic lines on standard output. The store root
// comes from CORVANE_ROOT, as for the command line. A debugging aid, "--pick FILE...", takes
// the files of the first pass from the arguments instead of the dialog; later passes ask as
// usual.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/pass.h"
#include "store/store.h"
#include "util/diagnostics.h"
#include "util/warning.h"
#include "win/arguments.h"
#include "win/boxes.h"
#include "win/open_dialog.h"
#include "win/win_front_end.h"

namespace {

std::vector<std::wstring> CommandLineArguments() {
  std::vector<std::wstring> args;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

void InitControls() {
  INITCOMMONCONTROLSEX init{};
  init.dwSize = sizeof init;
  init.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  InitCommonControlsEx(&init);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using corvane::win::ShowMessage;
  const corvane::win::ProgramArguments args = corvane::win::ParseArguments(CommandLineArguments());
  InitControls();

  // The libraries' warnings on standard error; with DEBUG, their diagnostic lines on standard
  // output beside the converter's own.
  corvane::SetWarningHandler([](std::string_view text) {
    std::fprintf(stderr, "corvane: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  });
  if (args.debug) {
    corvane::SetDiagnosticSink([](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    });
  }

  corvane::win::Dialogs dialogs = corvane::win::NativeDialogs();
  if (!args.picks.empty()) {
    dialogs.pick_files = [preset = args.picks, first = true]() mutable {
      if (!first) return corvane::win::ShowOpenDialog();
      first = false;
      return preset;
    };
  }
  corvane::win::WinFrontEnd front_end(std::move(dialogs));

  corvane::importer::PassOptions options;
  options.debug = args.debug;
  options.root = corvane::store::ResolveRoot(std::nullopt);
  try {
    corvane::importer::doall(front_end, options);
  } catch (const std::bad_alloc&) {
    ShowMessage(
        "The computer ran out of memory during the conversion; nothing was written.\n\nClose "
        "other programs, then start the converter again.",
        /*warning=*/false);
    return 71;
  } catch (const std::exception& e) {
    ShowMessage(std::string("The converter stopped after an unexpected error: ") + e.what() +
                    "\n\nStart it again; if the error comes back, report it together with the "
                    "files you picked.",
                /*warning=*/false);
    return 1;
  }
  return 0;
}
