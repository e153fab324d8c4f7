#pragma once
#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace shoal::app {

// Adds every subcommand; the callback of the command that runs stores its exit status in `exitCode`.
void RegisterCommands(CLI::App& cli, int& exitCode);

// Option checks whose messages read as sentences ("--frames: -1 is not a number of 0 or more")
// rather than CLI11's ranges that run to the largest double.
CLI::Validator NonNegativeNumber();
CLI::Validator PositiveNumber();

// The whole text read as a finite decimal number; nothing when any of it is not.
std::optional<double> ParseFiniteNumber(const std::string& text);

}  // namespace shoal::app

// The subcommands of the content tools, each in a file of its own beside this one over its library
// in tools/.
namespace shoal::tools {

void AddPackCommand(CLI::App& cli, int& exitCode);        // `shoal pack SRC OUT`
void AddServeCommand(CLI::App& cli, int& exitCode);       // `shoal serve DIR [--port N] [faults]`
void AddGameServerCommand(CLI::App& cli, int& exitCode);  // `shoal gameserver`
// `shoal demo`: the whole start on embedded defaults, against a loopback content server.
void AddDemoCommand(CLI::App& cli, int& exitCode);
// `shoal swarm N` and `shoal swarm-merge REPORT...`: many bot shells in one process, and their reports.
void AddSwarmCommand(CLI::App& cli, int& exitCode);

}  // namespace shoal::tools
