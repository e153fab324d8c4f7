#pragma once
// The script-facing reference (docs/script-api.md), written from the binding records of an
// environment. The file is a fixed preamble followed by one block per global table, each between
// "<!-- begin: Name -->" and "<!-- end: Name -->" lines, sorted by name. Each owner of bindings
// refreshes the blocks of the tables it registers (MergeScriptApiDoc keeps the others), so the
// reference covers whatever an environment set up the standard way holds.
#include <map>
#include <string>

namespace shoal::lua {

class LuaEnv;

// One Markdown block per global table registered in `env` (classes, static tables, enumerations).
std::map<std::string, std::string> ScriptApiSections(const LuaEnv& env);
// The conventions and the built-in modules.
std::string ScriptApiPreamble();
// `existing` (the current file, or empty) with the preamble and the given blocks replaced or added.
std::string MergeScriptApiDoc(const std::string& existing,
                              const std::map<std::string, std::string>& sections);

// Editor type stubs (docs/script-api.lua): Lua language-server annotations of the same bindings, one
// block per global table between "-- begin: Name" and "-- end: Name" lines, merged the same way.
std::map<std::string, std::string> ScriptApiStubSections(const LuaEnv& env);
std::string MergeScriptApiStubs(const std::string& existing,
                                const std::map<std::string, std::string>& sections);

}  // namespace shoal::lua
