// The start of every command that turns files into a file: its files and --out.
#include "cli/commands.h"

namespace corvane::cli {

CLI::App* AddFilesToOutCommand(CLI::App& app, const FilesToOutHelp& help, FilesToOut& args) {
  CLI::App* cmd = app.add_subcommand(help.name, help.description);
  cmd->add_option(help.files_name, args.files, help.files_help)->required();
  cmd->add_option("--out", args.out, help.out_help);
  return cmd;
}

}  // namespace corvane::cli
