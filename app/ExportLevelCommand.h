#pragma once
#include <CLI/CLI.hpp>

namespace shoal::app {

// `shoal export-level TEMPLATE`
void AddExportLevelCommand(CLI::App& cli, int& exitCode);

}  // namespace shoal::app
