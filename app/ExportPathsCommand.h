#pragma once
#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace shoal::app {

// `shoal export-paths SCENE --data-dir DIR [--all] [--lua] [--path ID]... [--replace]`
void AddExportPathsCommand(CLI::App& cli, int& exitCode);

// Every export of a path-editing scene document's text, as one batch into `dataDir` (which must hold
// PathJson/ and Lua/Data/): allJson.json, Paths.lua and each path's ID.json, replaced where it exists;
// the same files as `shoal export-paths SCENE --all --lua --path ID... --replace` on the saved text.
// Returns one line per file written; throws std::runtime_error naming what failed (nothing written).
std::vector<std::string> ExportPathsOfDocument(const std::string& text, const std::string& source,
                                               const std::filesystem::path& dataDir);

}  // namespace shoal::app
