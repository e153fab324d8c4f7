#include "net/ToolFuncHelper.h"

#include <curl/curl.h>
#include <iconv.h>

#include <cerrno>
#include <memory>
#include <regex>
#include <stdexcept>

#include "core/AppConstants.h"
#include "engine/core/App.h"

namespace shoal {

namespace {
constexpr const char* kLookupPath = "/static/customercare/yourip.asp";
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/68.0.3440.84 "
    "Safari/537.36";

std::u32string Utf8ToU32(const std::string& s) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned c = p[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string U32ToUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t n = size * count;
  if (body->size() + n > (8u << 20)) return 0;  // a lookup page is small; stop a runaway body
  body->append(data, n);
  return n;
}
}  // namespace

ToolFuncHelper::Settings& ToolFuncHelper::settings() {
  engine::App* app = engine::App::Current();
  if (!app) throw std::runtime_error("ToolFuncHelper: no running app on this thread");
  return app->Get<Settings>();
}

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
      if (errno == E2BIG) continue;
      // A byte that is no GBK becomes U+FFFD, as the platform's decoders do.
      out += "\xEF\xBF\xBD";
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
  std::string url = LookupUrl();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("ToolFuncHelper: cannot start an HTTP request");
  std::string body;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, s.timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK)
    throw std::runtime_error("ToolFuncHelper: GET " + url +
                             " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
  return FirstAddress(DecodeGbk(body));
}

bool ToolFuncHelper::CheckIsIntranet() {
  std::string ip = GetPublicIP();
  for (const std::string& known : KnownAddresses())
    if (ip == known) return true;
  return false;
}

}  // namespace shoal
