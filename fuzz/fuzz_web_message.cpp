// Page messages (shoal://PATH?key=value URLs a page navigates to): the parse, then the JSON text the
// scripts get, which must be valid JSON holding the message exactly.
#include <rapidjson/document.h>

#include "engine/web/WebMessage.h"
#include "fuzz/FuzzSupport.h"
#include "scriptapi/WebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string url = "shoal://" + std::string(shoal::fuzz::Text(data, size));
  engine::WebMessage m;
  std::string error;
  if (!engine::ParseWebMessage(url, m, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::string json = shoal::WebView::ToJson(m);
  rapidjson::Document d;
  d.Parse(json.data(), json.size());
  if (d.HasParseError() || !d.IsObject() || d.MemberCount() != m.args.size() + 1) __builtin_trap();
  auto it = d.MemberBegin();
  if (std::string(it->value.GetString(), it->value.GetStringLength()) != m.path) __builtin_trap();
  for (const auto& [key, value] : m.args) {
    ++it;
    if (std::string(it->name.GetString(), it->name.GetStringLength()) != key ||
        std::string(it->value.GetString(), it->value.GetStringLength()) != value)
      __builtin_trap();
  }
  return 0;
}
