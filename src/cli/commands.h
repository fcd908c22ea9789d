// The command groups of `corvane`. Each Register* adds its subcommands to the app and a runner
// per leaf command; main runs the runner of the command that was parsed and exits with its
// status (0 done, 1..127 failure with a message on standard error).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::cli {

using Runner = std::function<int()>;

class Registry {
 public:
  void Add(CLI::App* command, Runner run) { runners_.emplace_back(command, std::move(run)); }
  const std::vector<std::pair<CLI::App*, Runner>>& runners() const { return runners_; }

 private:
  std::vector<std::pair<CLI::App*, Runner>> runners_;
};

// The help text of --root: where the store is when no root is named, the root every command
// resolves (store::ResolveRoot). `when`, if not empty, says when the option counts ("when STORE
// is not given").
std::string RootOptionHelp(std::string_view when = {});

// The arguments of a command that turns the files it is given into a file: the files in
// order, and --out, the file to write instead of the command's default place.
struct FilesToOut {
  std::vector<std::string> files;
  std::optional<std::string> out;
};

// The help texts of such a command.
struct FilesToOutHelp {
  const char* name;         // the command
  const char* description;  // what it does
  const char* files_name;   // the files' name in the usage line ("FILE", "RAW")
  const char* files_help;
  const char* out_help;
};

// Adds the command to `app` with its files (one or more, required) and --out, in that order;
// the caller adds its own options after them.
CLI::App* AddFilesToOutCommand(CLI::App& app, const FilesToOutHelp& help, FilesToOut& args);

// For counts and indexes read into unsigned numbers, which would otherwise take "-1" as the
// largest number: a negative value is a usage error.
inline CLI::Validator NotNegative() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (value.empty() || value.front() != '-') return std::string();
        return value + " is negative; give a number from 0";
      },
      "NUMBER >= 0");
}

void RegisterImportCommands(CLI::App& app, Registry& reg);  // import
void RegisterEdfCommands(CLI::App& app, Registry& reg);     // edf
void RegisterExportCommands(CLI::App& app, Registry& reg);  // export
void RegisterRawCommands(CLI::App& app, Registry& reg);     // raw (readers)
// Adds the rewriting commands (set-client, partial) to the `raw` command; called by
// RegisterRawCommands.
void RegisterRawRewriteCommands(CLI::App& raw, Registry& reg);
void RegisterStoreCommands(CLI::App& app, Registry& reg);     // store
void RegisterGuidCommands(CLI::App& app, Registry& reg);      // guid
void RegisterSettingsCommands(CLI::App& app, Registry& reg);  // ini

}  // namespace corvane::cli
