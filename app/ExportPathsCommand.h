#pragma once
#include <CLI/CLI.hpp>

namespace shoal::app {

// `shoal export-paths SCENE --data-dir DIR [--all] [--lua] [--path ID]... [--replace]`
void AddExportPathsCommand(CLI::App& cli, int& exitCode);

}  // namespace shoal::app
