#pragma once
#include <CLI/CLI.hpp>

namespace shoal::tools {

// `shoal gameserver`: the reference game server on the command line.
void AddGameServerCommand(CLI::App& cli);

// Reads a scripted sequence: one message per line, blank lines skipped. Throws std::runtime_error
// naming the line of a message that is not UTF-8 or too long for one frame.
std::vector<std::string> ReadGameServerScript(const std::string& path);

}  // namespace shoal::tools
