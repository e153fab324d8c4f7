/*
 * Keeps one host per app in a private slot and hands it out by reference. Of fills an empty slot
 * with a DesktopHost on first use, Current does the same for the app of the calling thread, and
 * Install puts another host in its place. A delivered text goes straight to SendMessage, whose
 * result is dropped.
 */
#include "engine/platform/AndroidHost.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/App.h"
#include "engine/platform/Messaging.h"
#include "engine/platform/desktop/DesktopHost.h"

namespace engine {

namespace {
struct HostSlot {
  std::unique_ptr<AndroidHost> host;
};
}  // namespace

void AndroidHost::DeliverMessage(std::string_view objectName, std::string_view method,
                                 const std::string& text) {
  SendMessage(m_App, objectName, method, text);
}

AndroidHost& AndroidHost::Of(App& app) {
  auto& slot = app.Get<HostSlot>();
  if (!slot.host) slot.host = std::make_unique<DesktopHost>(app);
  return *slot.host;
}

AndroidHost& AndroidHost::Current() {
  App* app = App::Current();
  if (!app) throw std::logic_error("AndroidHost::Current: no app on this thread");
  return Of(*app);
}

// The slot takes ownership and the host held before is destroyed, so references to it end here;
// `host` must not be null.
AndroidHost& AndroidHost::Install(App& app, std::unique_ptr<AndroidHost> host) {
  auto& slot = app.Get<HostSlot>();
  slot.host = std::move(host);
  return *slot.host;
}

// A null argument falls through to the last branch: true and null give [true,null].
std::string DescribeArgs(const AndroidArgs& args) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartArray();
  for (auto& a : args) {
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
