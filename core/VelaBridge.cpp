#include "core/VelaBridge.h"

#include <rapidjson/document.h>

#include <stdexcept>

#include "core/AppFacade.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/io/Json.h"
#include "engine/platform/AndroidHost.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

namespace {

// An empty `type` means that the caller wants no result.
struct Command {
  std::string method;
  engine::AndroidArgs args;
  std::string type;
};

// Throws std::runtime_error with the reason; the caller logs it.
Command ParseCommand(const std::string& jsonStr) {
  rapidjson::Document doc;
  if (auto parsed = engine::ParseJson(doc, jsonStr); !parsed)
    throw std::runtime_error(parsed.message + " (at offset " + std::to_string(parsed.offset) + ")");
  // FindMember may only be used on an object, so this check has to come before the lookups.
  if (!doc.IsObject()) throw std::runtime_error("the command is not a JSON object");
  Command c;
  auto cmd = doc.FindMember("cmd");
  if (cmd == doc.MemberEnd() || !cmd->value.IsString())
    throw std::runtime_error("the command has no \"cmd\" text");
  c.method.assign(cmd->value.GetString(), cmd->value.GetStringLength());

  auto params = doc.FindMember("params");
  if (params != doc.MemberEnd() && !params->value.IsNull()) {
    if (!params->value.IsArray()) throw std::runtime_error("\"params\" is not an array");
    // Numbers all travel as doubles. A null, array or object becomes an empty argument instead of
    // being skipped, so later arguments keep their positions: [1, null, "a"] gives 1.0, empty,
    // "a".
    for (const auto& p : params->value.GetArray()) {
      if (p.IsBool())
        c.args.emplace_back(p.GetBool());
      else if (p.IsString())
        c.args.emplace_back(std::string(p.GetString(), p.GetStringLength()));
      else if (p.IsNumber())
        c.args.emplace_back(p.GetDouble());
      else
        c.args.emplace_back(std::monostate{});
    }
  }
  auto type = doc.FindMember("type");
  if (type != doc.MemberEnd() && !type->value.IsNull()) {
    if (!type->value.IsString()) throw std::runtime_error("\"type\" is not a text");
    c.type.assign(type->value.GetString(), type->value.GetStringLength());
  }
  return c;
}

}  // namespace

VelaBridge* VelaBridge::Instance() {
  return engine::CurrentState<Statics>("VelaBridge::Instance").Instance.get();
}

VelaBridge* VelaBridge::GetInstance() {
  if (VelaBridge* b = Instance()) return b;
  engine::SceneObject* go = engine::CurrentApp("VelaBridge::GetInstance").scene().CreateObject(kObjectName);
  return go->AddComponent<VelaBridge>();
}

void VelaBridge::Awake() {
  engine::CurrentState<Statics>("VelaBridge::Awake").Instance = this;
  gameObject()->dontDestroyOnLoad = true;
  jo = engine::AndroidHost::Current().currentActivity();
}

NativeResult VelaBridge::CallNative(const std::string& jsonStr) {
  engine::LogInfo(" call android  function str  : " + jsonStr);
  return GetInstance()->VelaCallNative(jsonStr);
}

NativeResult VelaBridge::VelaCallNative(const std::string& jsonStr) {
  return VelaCallAndroidNative(jsonStr);
}

NativeResult VelaBridge::VelaCallAndroidNative(const std::string& jsonStr) {
  try {
    Command c = ParseCommand(jsonStr);
    // Tested after parsing, so a malformed command is logged even where there is no activity.
    if (!jo) return {};
    if (c.type.empty()) {
      jo->Call(c.method, c.args);
      return {};
    }
    if (c.type == "string") {
      std::optional<std::string> text = jo->CallString(c.method, c.args);
      // No text gives an empty result, which the caller can tell apart from an empty string.
      if (!text) return {};
      return *text;
    }
    if (c.type == "int") return jo->CallInt(c.method, c.args);
    // With any other type the method is not called at all.
    return {};
  } catch (const std::exception& e) {
    engine::LogError(std::string("VelaCallAndroidNative Exception: ") + e.what());
    return {};
  }
}

NativeResult VelaBridge::VelaCallIOSNative(const std::string& jsonStr) {
  try {
    (void)ParseCommand(jsonStr);
  } catch (const std::exception& e) {
    engine::LogError(std::string("VelaCallIOSNative Exception: ") + e.what());
  }
  return {};
}

void VelaBridge::NativeCallBack(const std::string& jsonStr) {
  StartupLink* startup = AppFacade::startup();
  // Held in a local, so the running function stays alive even if the scripts bind another one
  // meanwhile.
  std::function<void(const std::string&)> entry = startup ? startup->NativeCallBack() : nullptr;
  if (!entry) return;  // the scripts have not bound it yet: dropped
  try {
    entry(jsonStr);
  } catch (const std::exception& e) {
    // A script error must not travel into the Android side's messaging.
    engine::LogError(std::string("nativeCallBack: ") + e.what());
  }
}

bool VelaBridge::ReceiveMessage(std::string_view method, const std::string& text) {
  if (method != "NativeCallBack") return false;
  NativeCallBack(text);
  return true;
}

}  // namespace shoal
