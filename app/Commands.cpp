#include "app/Commands.h"

#include "app/ExportLevelCommand.h"
#include "app/ExportPathsCommand.h"
#include "app/RunCommand.h"

namespace shoal::app {

// Each job adds its subcommand here (the functions live beside the job's code).
void RegisterCommands(CLI::App& cli, int& exitCode) {
  AddRunCommand(cli, exitCode);
  AddExportPathsCommand(cli, exitCode);
  AddExportLevelCommand(cli, exitCode);
  tools::AddGameServerCommand(cli, exitCode);
  tools::AddPackCommand(cli, exitCode);
  tools::AddServeCommand(cli, exitCode);
  tools::AddDemoCommand(cli, exitCode);
}

}  // namespace shoal::app
