#pragma once
// Errors crossing the boundary between C++ and scripts.
#include <stdexcept>
#include <string>

namespace shoal::lua {

// A script error seen from C++: the script's own message and the traceback where it was raised.
// what() is the message followed by the traceback, ready for the log.
class LuaError : public std::runtime_error {
 public:
  LuaError(std::string message, std::string traceback)
      : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
        m_Message(std::move(message)),
        m_Traceback(std::move(traceback)) {}
  const std::string& message() const { return m_Message; }
  const std::string& traceback() const { return m_Traceback; }

 private:
  std::string m_Message;
  std::string m_Traceback;
};

// Thrown by bound C++ code (argument checks, destroyed objects); the trampoline raises it in the
// calling script with the script's position in front.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace shoal::lua
