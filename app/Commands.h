#pragma once
#include <CLI/CLI.hpp>

namespace shoal::app {

// Adds every subcommand; the callback of the command that runs stores its exit status in `exitCode`.
void RegisterCommands(CLI::App& cli, int& exitCode);

}  // namespace shoal::app
