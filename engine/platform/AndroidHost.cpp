/*
 * Connects an App with its Android host and passes texts from that host into the scene. Current
 * resolves the current App and then goes through Of, so both end in the same per-App lookup.
 */
#include "engine/platform/AndroidHost.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/App.h"
#include "engine/platform/Messaging.h"
#include "engine/platform/desktop/DesktopHost.h"

namespace engine {

void AndroidHost::DeliverMessage(std::string_view objectName, std::string_view method,
                                 const std::string& text) {
  // The result is dropped here, so a text without a receiver shows only as the warning that
  // SendMessage logs.
  SendMessage(m_App, objectName, method, text);
}

AndroidHost& AndroidHost::Of(App& app) {
  return ServiceOf<AndroidHost, DesktopHost>(app);
}

AndroidHost& AndroidHost::Current() {
  return Of(CurrentApp("AndroidHost::Current"));
}

AndroidHost& AndroidHost::Install(App& app, std::unique_ptr<AndroidHost> host) {
  return InstallService(app, std::move(host));
}

std::string DescribeArgs(const AndroidArgs& args) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartArray();
  for (auto& a : args) {
    // The string's size goes along, so an embedded NUL does not cut the text. A monostate matches
    // none of the tests and becomes null.
    if (std::holds_alternative<bool>(a))
      w.Bool(std::get<bool>(a));
    else if (std::holds_alternative<std::string>(a))
      w.String(std::get<std::string>(a).c_str(),
               static_cast<rapidjson::SizeType>(std::get<std::string>(a).size()));
    else if (std::holds_alternative<double>(a))
      w.Double(std::get<double>(a));
    else
      w.Null();
  }
  w.EndArray();
  return sb.GetString();
}

}  // namespace engine
