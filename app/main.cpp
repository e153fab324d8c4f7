// The shoal command line: one program, one subcommand per job.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/Commands.h"
#include "shoal/BuildSettings.h"

int main(int argc, char** argv) {
  // Log lines reach a pipe (tee, a test, another program) as they are written, as on a terminal.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  CLI::App cli{
      "shoal: the native client shell of a Lua-scripted fish-shooting game.\n"
      "Runs the shell, builds and serves content sets, and runs a reference game server."};
  cli.set_version_flag("--version", std::string("shoal ") + SHOAL_BUILD_VERSION);
  cli.require_subcommand(1);
  int exitCode = 0;
  shoal::app::RegisterCommands(cli, exitCode);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end well; every option error is a usage error, status 2 (docs/run.md).
    // A subcommand's usage error names the subcommand, as its own checks do ("shoal pack: ...").
    if (e.get_exit_code() != 0 && !cli.get_subcommands().empty()) {
      std::fprintf(stderr, "shoal %s: %s\nRun with --help for more information.\n",
                   cli.get_subcommands().front()->get_name().c_str(), e.what());
      return 2;
    }
    return cli.exit(e) == 0 ? 0 : 2;
  }
  return exitCode;
}
