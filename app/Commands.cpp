/*
 * Reads option numbers strictly, maps exceptions to exit statuses and fills the command line with
 * its subcommands. RegisterCommands passes one exitCode reference to the Add functions, so it must
 * outlive the parse that fires their callbacks. A callback can run its work through GuardCommand,
 * which turns what RefuseExtras throws into status 2.
 */
#include "app/Commands.h"

#include "app/EditorCommands.h"
#include "app/ExportLevelCommand.h"
#include "app/ExportPathsCommand.h"
#include "app/RunCommand.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace shoal::app {

// Text with a number only at its start is refused: "12abc" stops after 2 of 5 characters. "inf"
// parses but is not finite, and "1e999" makes std::stod throw, so both give nothing.
std::optional<double> ParseFiniteNumber(const std::string& text) {
  size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used == 0 || used != text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

CLI::Validator NumberCheck(bool allowZero) {
  const std::string what = allowZero ? "a number of 0 or more" : "a number above 0";
  return CLI::Validator(
      [allowZero, what](std::string& text) -> std::string {
        // CLI11 takes an empty result as a pass and other text as the error message. The lambda
        // holds copies because the validator outlives this call.
        std::optional<double> v = ParseFiniteNumber(text);
        if (!v || *v < 0 || (!allowZero && *v == 0)) return "\"" + text + "\" is not " + what;
        return {};
      },
      allowZero ? "NUMBER >= 0" : "NUMBER > 0");
}

}  // namespace

CLI::Validator NonNegativeNumber() {
  return NumberCheck(true);
}
CLI::Validator PositiveNumber() {
  return NumberCheck(false);
}

// Each job adds its subcommand here (the functions live beside the job's code).
int GuardCommand(const char* name, const std::function<int()>& work) {
  // UsageError is itself a std::exception, so its handler has to come first; otherwise a wrong
  // call would exit with 1 instead of 2.
  try {
    return work();
  } catch (const UsageError& e) {
    std::fprintf(stderr, "shoal %s: %s\n", name, e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shoal %s: %s\n", name, e.what());
    return 1;
  }
}

void RefuseExtras(const CLI::App& cmd) {
  std::vector<std::string> extra = cmd.remaining();
  if (!extra.empty()) throw UsageError("unexpected argument " + extra.front() + " (see --help)");
}

void RegisterCommands(CLI::App& cli, int& exitCode) {
  AddRunCommand(cli, exitCode);
  AddExportPathsCommand(cli, exitCode);
  AddExportLevelCommand(cli, exitCode);
  AddEditPathsCommand(cli, exitCode);
  AddEditCollidersCommand(cli, exitCode);
  tools::AddGameServerCommand(cli, exitCode);
  tools::AddPackCommand(cli, exitCode);
  tools::AddServeCommand(cli, exitCode);
  tools::AddDemoCommand(cli, exitCode);
  tools::AddSwarmCommand(cli, exitCode);
}

}  // namespace shoal::app
