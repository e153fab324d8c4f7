// `shoal serve DIR`: the development content server.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "app/Commands.h"
#include "tools/serve/ContentServer.h"

namespace shoal::tools {

namespace {

// The fault lists hold the raw PATH=VALUE texts; they are split and checked in RunServe, not while
// the options are read.
struct ServeOptions {
  std::string dir;
  std::string host = "127.0.0.1";
  int port = 8094;
  std::vector<std::string> fail, status, delay, stall, corrupt;
  double rate = 0;
};

// "PATH=VALUE" -> path and value; throws CLI::ValidationError naming the option.
std::pair<std::string, std::string> SplitPair(const std::string& option, const std::string& text) {
  // The last '=' splits, so a path may hold one: "a=b.json=3" gives "a=b.json" and "3".
  auto eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    throw CLI::ValidationError(option, "expected PATH=VALUE, got \"" + text + "\"");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

template <class T>
T Number(const std::string& option, const std::string& text) {
  try {
    size_t used = 0;
    T value;
    // Whole numbers go through stoll, which stops at a point: "1.5" uses 1 of 3 characters and is
    // refused for an integer, but accepted for a double.
    if constexpr (std::is_floating_point_v<T>)
      value = static_cast<T>(std::stod(text, &used));
    else
      value = static_cast<T>(std::stoll(text, &used));
    // Thrown inside the try on purpose, so that trailing text, a negative value and unreadable
    // text all end in the one message below.
    if (used != text.size() || value < 0) throw std::invalid_argument(text);
    return value;
  } catch (const std::exception&) {
    throw CLI::ValidationError(option, "\"" + text + "\" is not a non-negative number");
  }
}

// Blocks until SIGINT or SIGTERM. Returns 1 when the server cannot start and 0 after a stop by
// signal; bad fault values leave as CLI::ValidationError before anything is started.
int RunServe(const ServeOptions& o) {
  ContentServer server(o.dir);
  // Gathered by path first, so different options for one file add up: --delay a=2 with --stall
  // a=100 gives one fault holding both. The same option repeated for a path keeps the last value.
  std::map<std::string, ContentFault> faults;
  for (const auto& f : o.fail) {
    auto [path, v] = SplitPair("--fail", f);
    faults[path].failFirst = Number<int>("--fail", v);
  }
  for (const auto& f : o.status) {
    auto [path, v] = SplitPair("--status", f);
    int code = Number<int>("--status", v);
    if (code < 400 || code > 599) throw CLI::ValidationError("--status", "an error status is 400 to 599");
    faults[path].status = code;
  }
  for (const auto& f : o.delay) {
    auto [path, v] = SplitPair("--delay", f);
    faults[path].delaySeconds = Number<double>("--delay", v);
  }
  for (const auto& f : o.stall) {
    auto [path, v] = SplitPair("--stall", f);
    faults[path].stallAfter = Number<int64_t>("--stall", v);
  }
  for (const auto& path : o.corrupt) faults[path].corrupt = true;
  for (auto& [path, fault] : faults) server.SetFault(path, fault);
  server.SetRate(o.rate);
  server.SetLogger([](const std::string& line) { std::cout << line << std::endl; });

  // Signals are taken by sigwait below, so the server threads must not receive them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A new thread inherits the mask of the thread that creates it, so this must come before Start.
  // sigwait needs the signals blocked as well; one that arrives during start-up stays pending
  // until it is reached.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::string error;
  if (!server.Start(o.host, o.port, &error)) {
    std::cerr << "shoal serve: " << error << std::endl;
    return 1;
  }
  std::cout << "serving " << o.dir << " at " << server.rootUrl() << " (and " << server.baseUrl()
            << "/debug/android); Ctrl-C stops" << std::endl;
  int sig = 0;
  sigwait(&signals, &sig);
  server.Stop();
  return 0;
}

}  // namespace

// The callback runs during parsing, after this function has returned. The options are therefore
// held by a shared_ptr that the callback copies, while exitCode is held by reference and must
// outlive the parse.
void AddServeCommand(CLI::App& cli, int& exitCode) {
  auto opts = std::make_shared<ServeOptions>();
  CLI::App* cmd =
      cli.add_subcommand("serve", "Serve a content set (the output of `shoal pack`) for development");
  cmd->footer(
      "The files are served below /pelora/brindle_channel/release/android/ and .../debug/android/;\n"
      "the query (\"?v=...\") is ignored. PATH in the fault options is a file's path below DIR,\n"
      "for example version.json or ui/main.ab. See docs/content.md.");
  cmd->add_option("DIR", opts->dir, "Content set folder")->required()->check(CLI::ExistingDirectory);
  cmd->add_option("--port", opts->port, "Port to listen on (0: any free port)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  cmd->add_option("--host", opts->host, "Address to listen on")->capture_default_str();
  cmd->add_option("--fail", opts->fail, "PATH=N: answer the first N requests of PATH with 503");
  cmd->add_option("--status", opts->status, "PATH=CODE: answer every request of PATH with this error status");
  cmd->add_option("--delay", opts->delay, "PATH=SECONDS: answer requests of PATH after a delay");
  cmd->add_option("--stall", opts->stall, "PATH=BYTES: send BYTES bytes of PATH, then stop sending");
  cmd->add_option("--rate", opts->rate, "Send bodies at about this many bytes per second (0: unlimited)")
      ->check(shoal::app::NonNegativeNumber());
  cmd->add_option("--corrupt", opts->corrupt, "PATH: flip bytes of PATH's body (same length, wrong digest)");
  // A ValidationError from RunServe passes out through cli.parse, so main reports it as a usage
  // error with status 2, like a bad option.
  cmd->callback([opts, &exitCode] { exitCode = (RunServe(*opts)); });
}

}  // namespace shoal::tools
