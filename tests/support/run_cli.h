// Runs the built `corvane` program through the shell and captures how it ended and what it
// printed. Tests that use it add a dependency on the `corvane` target. The runner needs a POSIX
// shell; on Windows it compiles, and tests that use it skip themselves there.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace corvane::testing {

struct CliResult {
  bool exited = false;  // false: ended by a signal (or the shell could not run it)
  int status = -1;      // exit status when exited
  std::string out, err;

  // The last line of standard output, without its line end.
  std::string LastLine() const {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
  }
};

// Appends `s` to a shell command as one single-quoted word.
inline void AppendShellWord(std::string* cmd, std::string_view s) {
  cmd->append(" '");
  for (char c : s) {
    if (c == '\'')
      cmd->append("'\\''");
    else
      cmd->push_back(c);
  }
  cmd->push_back('\'');
}

// Shell text for RunCorvane's `prelude` that sets the environment variable `name` to `value`
// for the program.
inline std::string ShellExport(std::string_view name, std::string_view value) {
  std::string text = "export";
  AppendShellWord(&text, std::string(name) + "=" + std::string(value));
  return text;
}

// Shell text for RunCorvane's `prelude` that loads the fault injector (support/fault_inject.c)
// with `rules` ("CALL:PATTERN:NTH:ERRNO;..."), or empty when this build has none; tests that need
// it skip with WhyNoFaultInjection().
inline std::string FaultPrelude(std::string_view rules) {
#ifdef CORVANE_FAULT_LIB
  return ShellExport("LD_PRELOAD", CORVANE_FAULT_LIB) + "; " +
         ShellExport("CORVANE_FAULTS", rules) +
         "; export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
#else
  (void)rules;
  return std::string();
#endif
}

// Why failures cannot be injected here, or empty when they can.
inline std::string WhyNoFaultInjection() {
#ifdef CORVANE_FAULT_LIB
  return std::string();
#else
  return "the fault injector is built on Linux only";
#endif
}

// Runs `corvane args...` with output captured in files of `scratch`. `prelude` is shell text run
// first in the same shell (for example resource limits); the program is killed after
// `timeout_s` seconds, which shows as a signal.
inline CliResult RunCorvane(const std::filesystem::path& scratch,
                            const std::vector<std::string>& args, std::string_view prelude = "",
                            int timeout_s = 120) {
  std::string inner(prelude);
  if (!inner.empty()) inner += "; ";
  inner += "exec timeout -s KILL " + std::to_string(timeout_s);
  AppendShellWord(&inner, std::string(CORVANE_BIN_DIR) + "/corvane");
  for (const std::string& a : args) AppendShellWord(&inner, a);
  const std::filesystem::path out = scratch / "cli-stdout.txt", err = scratch / "cli-stderr.txt";
  std::string cmd = "sh -c";
  AppendShellWord(&cmd, inner);
  cmd += " <";
  AppendShellWord(&cmd, "/dev/null");
  cmd += " >";
  AppendShellWord(&cmd, out.string());
  cmd += " 2>";
  AppendShellWord(&cmd, err.string());
  const int raw = std::system(cmd.c_str());
  CliResult r;
#ifndef _WIN32
  // `timeout -s KILL` reports a killed program as 137; the shell reports signals as 128 + n.
  r.exited = raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) <= 127;
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#else
  r.exited = raw != -1;
  r.status = raw;
#endif
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  std::filesystem::remove(err, ec);
  return r;
}

// Why the program cannot be run here, or empty when it can: the runner needs a POSIX shell and
// the built program. Fixtures skip with it:
//   if (const std::string why = WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
inline std::string WhyCorvaneCannotRun() {
#ifdef _WIN32
  return "runs the program through a POSIX shell";
#else
  const std::filesystem::path program = std::filesystem::path(CORVANE_BIN_DIR) / "corvane";
  if (!std::filesystem::exists(program)) return "no program at " + program.string();
  return std::string();
#endif
}

// RunCorvane with CORVANE_ROOT set to `env_root` for the run, or unset when `env_root` is null,
// so that the tests' own environment never names a store.
inline CliResult RunCorvaneWithRoot(const std::filesystem::path& scratch,
                                    const std::vector<std::string>& args,
                                    const char* env_root = nullptr) {
  return RunCorvane(scratch, args,
                    env_root != nullptr ? ShellExport("CORVANE_ROOT", env_root)
                                        : std::string("unset CORVANE_ROOT"));
}

}  // namespace corvane::testing
