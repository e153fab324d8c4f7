#pragma once
#include <CLI/CLI.hpp>

namespace shoal::app {

// `shoal run`: runs the shell from an application package (see RunCommand.cpp for the options).
void AddRunCommand(CLI::App& cli, int& exitCode);

}  // namespace shoal::app
