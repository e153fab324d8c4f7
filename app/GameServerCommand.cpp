/*
 * Adds the `gameserver` subcommand, which runs a GameServer in the foreground until SIGINT or
 * SIGTERM arrives. The callback copies the parsed arguments into GameServerOptions and reads the
 * script before the server exists. It then blocks both signals, starts the server and waits in
 * sigwait while the server works on its own threads. The order matters, because a new thread
 * inherits the signal mask of the one that creates it.
 */
#include <signal.h>

#include <cstdio>
#include <memory>

#include "app/Commands.h"
#include "tools/gameserver/GameServer.h"

namespace shoal::tools {

void AddGameServerCommand(CLI::App& cli, int& exitCode) {
  struct Args {
    std::string host = "127.0.0.1";
    int port = 11121;
    bool compress = false;
    bool noEcho = false;
    std::string script;
  };
  auto args = std::make_shared<Args>();
  CLI::App* cmd = cli.add_subcommand(
      "gameserver",
      "Run the reference game server: it takes the client's RSA key, sends a fresh DES session key,\n"
      "sends the scripted messages, then echoes every message. Stops on Ctrl-C.");
  cmd->add_option("--host", args->host, "IPv4 address to listen on")->capture_default_str();
  cmd->add_option("--port", args->port, "TCP port (0: any free port, printed at start)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  cmd->add_flag("--compress", args->compress, "Send answers and scripted messages as zlib streams");
  cmd->add_flag("--no-echo", args->noEcho, "Do not answer messages");
  cmd->add_option("--script", args->script,
                  "File of messages (one per line) sent to each client after the key exchange")
      ->check(CLI::ExistingFile);
  cmd->callback([args, &exitCode] {
    GameServerOptions o;
    o.host = args->host;
    // The range check on --port keeps the value within 0 to 65535, so the cast loses nothing.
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
      // An unreadable script counts as bad usage, 2; a server that cannot start gives 1.
      exitCode = (2);
      return;
    }
    // Block the stop signals before the server's threads start, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    GameServer server(o);
    try {
      server.Start();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gameserver: %s\n", e.what());
      exitCode = (1);
      return;
    }
    int signal = 0;
    // A signal that came in after the mask was set stays pending, so sigwait returns at once for
    // it.
    sigwait(&stop, &signal);
    std::printf("gameserver: stopping (%d connections served)\n", static_cast<int>(server.connectionCount()));
    server.Stop();
    exitCode = (0);
  });
}

}  // namespace shoal::tools
