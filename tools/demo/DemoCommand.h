#pragma once
// `shoal demo`: the whole start on embedded defaults, against a loopback content server.
namespace CLI {
class App;
}
namespace shoal::tools {
void AddDemoCommand(CLI::App& cli, int& exitCode);
}  // namespace shoal::tools
