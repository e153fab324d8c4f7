#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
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

// A command called the wrong way (a missing or contradictory option, a path that is not there): its
// exit status is 2, where a failure of the work itself is 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error guard of a command `shoal NAME`: runs its work and gives its exit status, or prints
// "shoal NAME: WHAT" to standard error and gives 2 for a UsageError, 1 for any other error.
int GuardCommand(const char* name, const std::function<int()>& work);
// Throws a UsageError naming the first argument that a command with allow_extras() did not take.
void RefuseExtras(const CLI::App& cmd);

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
