#pragma once
#include <CLI/CLI.hpp>

namespace shoal::app {

// Adds every subcommand; each command's callback stores its exit code.
void RegisterCommands(CLI::App& cli);
int ExitCode();
void SetExitCode(int code);

}  // namespace shoal::app
