#pragma once
// Messages addressed to a scene object by name, the way the Android side reaches the shell: the
// object is found by name and the first of its components that handles the method receives the text.
#include <string>
#include <string_view>

namespace engine {

class App;

// Implemented by components that take messages (e.g. a bridge's NativeCallBack).
class MessageReceiver {
 public:
  virtual ~MessageReceiver() = default;
  // True when the method is one this component has; it then runs it with `text`.
  virtual bool ReceiveMessage(std::string_view method, const std::string& text) = 0;
};

enum class SendMessageResult { Delivered, NoObject, NoReceiver };

// Finds the active object `objectName` in the app's scene and delivers to the first enabled component
// that handles `method`. Undeliverable messages are logged as warnings.
SendMessageResult SendMessage(App& app, std::string_view objectName, std::string_view method,
                              const std::string& text);

}  // namespace engine
