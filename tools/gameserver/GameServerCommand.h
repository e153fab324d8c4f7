#pragma once
#include <CLI/CLI.hpp>

namespace shoal::tools {

// `shoal gameserver`: the reference game server on the command line.
void AddGameServerCommand(CLI::App& cli, int& exitCode);

}  // namespace shoal::tools
