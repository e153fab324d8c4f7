/*
 * Runs the game server inside the subcommand's callback: the options are copied into a
 * GameServerOptions, the script is read, the server is started, and the calling thread waits for
 * SIGINT or SIGTERM before stopping it. With --fish-game one FishGame, shared by the answer and
 * close handlers, supplies the replies and the messages pushed to clients. Those handlers reach
 * the server through a pointer that is set between its construction and Start, an order that must
 * hold. Exit status 2 means the script could not be read, 1 a failed start, 0 a stop by signal.
 */
#include <signal.h>

#include <cstdio>
#include <memory>

#include "app/Commands.h"
#include "tools/gameserver/FishGame.h"
#include "tools/gameserver/GameServer.h"

namespace shoal::tools {

void AddGameServerCommand(CLI::App& cli, int& exitCode) {
  struct Args {
    std::string host = "127.0.0.1";
    int port = 11121;
    bool compress = false;
    bool noEcho = false;
    bool fish = false;
    std::string script;
  };
  auto args = std::make_shared<Args>();
  CLI::App* cmd = cli.add_subcommand(
      "gameserver",
      "Run the reference game server: it takes the client's RSA key, sends a fresh DES session key,\n"
      "sends the scripted messages, then echoes every message (or, with --fish-game, keeps the demo's\n"
      "game). Stops on Ctrl-C and prints its figures (sessions, messages per second).");
  cmd->add_option("--host", args->host, "IPv4 address to listen on")->capture_default_str();
  cmd->add_option("--port", args->port, "TCP port (0: any free port, printed at start)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  cmd->add_flag("--compress", args->compress, "Send answers and scripted messages as zlib streams");
  cmd->add_flag("--no-echo", args->noEcho, "Do not answer messages");
  cmd->add_flag("--fish-game", args->fish,
                "Keep the demo's game (gold, bets, catches, the shop, rooms of four; docs/gameserver.md)\n"
                "instead of echoing: what a player does reaches the others of its room");
  cmd->add_option("--script", args->script,
                  "File of messages (one per line) sent to each client after the key exchange")
      ->check(CLI::ExistingFile);
  cmd->callback([args, &exitCode] {
    GameServerOptions o;
    o.host = args->host;
    // The Range check on --port keeps the value within 0 to 65535, so the cast loses nothing.
    o.port = static_cast<uint16_t>(args->port);
    o.compress = args->compress;
    o.echo = !args->noEcho;
    o.log = [](const std::string& line) {
      std::printf("gameserver: %s\n", line.c_str());
      std::fflush(stdout);
    };
    try {
      if (!args->script.empty()) o.script = ReadGameServerScript(args->script);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gameserver: %s\n", e.what());
      exitCode = (2);
      return;
    }
    // Block the stop signals before the server's threads start, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // The demo's game: the answers reach the server made below, the room's pushes too.
    auto game = std::make_shared<FishGame>();
    // The server is constructed from the options that hold the handlers, so they capture this
    // variable by reference and read it when called. It is declared before the server and
    // therefore outlives it.
    GameServer* self = nullptr;
    if (args->fish) {
      o.logMessages = false;
      o.answer = [game, &self](int client, const std::string& text) {
        // Pushes are handed to SendTo before the reply is returned.
        FishGame::Outcome out = game->Answer(client, text);
        for (const auto& [to, push] : out.pushes) self->SendTo(to, push);
        return out.reply;
      };
      o.closed = [game, &self](int client) {
        for (const auto& [to, push] : game->Leave(client).pushes) self->SendTo(to, push);
      };
    }
    GameServer server(o);
    self = &server;
    try {
      server.Start();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gameserver: %s\n", e.what());
      exitCode = (1);
      return;
    }
    int signal = 0;
    // Takes a blocked signal synchronously, so no signal handler is needed and the shutdown below
    // runs as ordinary code.
    sigwait(&stop, &signal);
    std::printf("gameserver: stopping (%d connections served)\n", static_cast<int>(server.connectionCount()));
    server.Stop();
    exitCode = (0);
  });
}

}  // namespace shoal::tools
