# The floors of the code, from the ground up. A folder may include headers of its own floor and of
# the floors below it, never of one above. `engine` and `lua` are the platform; the rest is the
# shell, one library per folder (shell/CMakeLists.txt); `app` is the command line on top.
# Generated headers under "shoal/" (BuildSettings.h) belong to `core`.
set(SHOAL_PLATFORM_FLOORS engine lua)
set(SHOAL_SHELL_FLOORS core net resources hotupdate scriptapi scene editors startup tools)
set(SHOAL_FLOORS ${SHOAL_PLATFORM_FLOORS} ${SHOAL_SHELL_FLOORS} app)

# The engine's modules (engine/<module>/), from the ground up, under the same rule: a module may
# include headers of its own folder and of the modules below it, never of one above
# (engine/CMakeLists.txt makes one library of each). `runtime` is the top: the app's frame and the
# one list of every module's components.
set(SHOAL_ENGINE_FLOORS
  io core tasks scene assets physics input text ui gui render platform audio tween nav anim bundle
  http web runtime)
