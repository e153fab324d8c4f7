#pragma once
// Where the game's window shows the screen on the desktop (per app: App::Get<GameWindowArea>()).
// The window backend keeps it current every frame; windows of the platform laid over the game (the
// page view) follow it. Without a window `known` stays false.
namespace engine {

struct GameWindowArea {
  bool known = false;
  // The client area, in desktop coordinates (the window system's units).
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const GameWindowArea&) const = default;
};

}  // namespace engine
