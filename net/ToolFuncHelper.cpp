/*
 * Works out the caller's public IPv4 text by downloading a web page that shows it, then compares
 * that text with a list of known addresses. The page body passes through GBK decoding and a
 * pattern search, and the first match is the answer. Page URL, address list and timeout come from
 * per-app settings, so these steps need a current app on the calling thread and throw without one.
 * The decoding and the search use no settings.
 */
#include "net/ToolFuncHelper.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <regex>
#include <stdexcept>

#include "core/AppConstants.h"
#include "core/Utf8.h"
#include "engine/core/App.h"
#include "engine/http/HttpClient.h"

namespace shoal {

namespace {
constexpr const char* kLookupPath = "/static/customercare/yourip.asp";
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/68.0.3440.84 "
    "Safari/537.36";

}  // namespace

ToolFuncHelper::Settings& ToolFuncHelper::settings() {
  engine::App* app = engine::App::Current();
  if (!app) throw std::runtime_error("ToolFuncHelper: no running app on this thread");
  return app->Get<Settings>();
}

// A non-empty override list replaces the app's intranet address rather than adding to it.
std::vector<std::string> ToolFuncHelper::KnownAddresses() {
  const Settings& s = settings();
  if (!s.knownAddresses.empty()) return s.knownAddresses;
  return {AppConstants::settings().intranetAddress};
}

std::string ToolFuncHelper::LookupUrl() {
  std::string url = settings().lookupUrl;
  if (url.empty()) url = AppConstants::settings().ipLookupUrl;
  size_t scheme = url.find("://");
  size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (path == std::string::npos) return url + kLookupPath;
  if (path == url.size() - 1) return url.substr(0, path) + kLookupPath;
  return url;
}

std::string ToolFuncHelper::DecodeGbk(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("ToolFuncHelper: the GBK encoding is not available");
  std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
  std::string out;
  char buf[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    if (rc == static_cast<size_t>(-1)) {
      // The output buffer was full. iconv has already advanced the input and the converted bytes
      // are saved, so the next pass resumes with an empty buffer.
      if (errno == E2BIG) continue;
      // A byte that is no GBK becomes U+FFFD, as the platform's decoders do.
      out += "\xEF\xBF\xBD";
      // Stepping over one byte keeps the loop moving; a character cut off at the end of the body
      // also lands here.
      ++in;
      --inLeft;
    }
  }
  return out;
}

std::string ToolFuncHelper::FirstAddress(const std::string& utf8Text) {
  // The product's pattern; its dots match any character.
  std::wstring text;
  for (char32_t c : Utf8ToU32(utf8Text)) text.push_back(static_cast<wchar_t>(c));
  const std::wregex pattern(L"(?!\\d>)\\d{1,3}.\\d{1,3}.\\d{1,3}.\\d{1,3}", std::regex::ECMAScript);
  std::wsmatch m;
  if (!std::regex_search(text, m, pattern)) return "";
  std::u32string found;
  for (wchar_t c : m.str(0)) found.push_back(static_cast<char32_t>(c));
  return U32ToUtf8(found);
}

std::string ToolFuncHelper::GetPublicIP() {
  const Settings& s = settings();
  const std::string url = LookupUrl();
  // Only web addresses: a setting must not make the lookup read a local file.
  if (!engine::IsWebUrl(url))
    throw std::runtime_error("ToolFuncHelper: GET " + url + " failed: not an http or https address");
  engine::HttpOptions options;
  // A one-off lookup: the connection is not kept for later requests.
  options.headers = {std::string("User-Agent: ") + kUserAgent, "Connection: close"};
  options.stallTimeout = static_cast<double>(s.timeoutSeconds);
  options.totalTimeout = static_cast<double>(s.timeoutSeconds);
  options.maxBytes = 8u << 20;  // a lookup page is small; stop a runaway body
  engine::HttpRequestPtr request =
      engine::CurrentState<engine::HttpClient>("ToolFuncHelper::GetPublicIP").Fetch(url, options);
  if (!request->error().empty())
    throw std::runtime_error("ToolFuncHelper: GET " + url + " failed: " + request->error());
  return FirstAddress(DecodeGbk(request->view()));
}

bool ToolFuncHelper::CheckIsIntranet() {
  // A failed lookup throws from here, so false means that the lookup succeeded without a match.
  std::string ip = GetPublicIP();
  for (const std::string& known : KnownAddresses())
    if (ip == known) return true;
  return false;
}

}  // namespace shoal
