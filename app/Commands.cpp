#include "app/Commands.h"

#include "app/RunCommand.h"
#include "tools/gameserver/GameServerCommand.h"
#include "tools/demo/DemoCommand.h"
#include "tools/pack/ContentPacker.h"
#include "tools/serve/ContentServer.h"

namespace shoal::app {

namespace {
int g_ExitCode = 0;  // the process's exit status, set once by the command that ran
}

int ExitCode() { return g_ExitCode; }
void SetExitCode(int code) { g_ExitCode = code; }

// Each job adds its subcommand here (the functions live beside the job's code).
void RegisterCommands(CLI::App& cli) {
  AddRunCommand(cli);
  tools::AddGameServerCommand(cli);
  tools::AddPackCommand(cli);
  tools::AddServeCommand(cli);
  tools::AddDemoCommand(cli);
}

}  // namespace shoal::app
