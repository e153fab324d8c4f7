#include "engine/http/HttpClient.h"

#include <filesystem>

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "engine/core/Strings.h"

namespace engine {

namespace {

using SteadyClock = std::chrono::steady_clock;

void InitCurlOnce() {
  // curl's global set-up must run once before any other call; the flag itself never changes again.
  static const bool kInitialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)kInitialised;
}

CURLM* Multi(void* p) {
  return static_cast<CURLM*>(p);
}
CURL* Easy(void* p) {
  return static_cast<CURL*>(p);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The local file a "file://" URL or an absolute path names; empty when it is neither.
std::string LocalPathOf(std::string_view url) {
  if (StartsWith(url, "/")) {
    // A bare path may carry a query too (the loaders append "?v="): it is dropped unless the file
    // name itself holds the "?".
    std::error_code ec;
    size_t q = url.find_first_of("?#");
    if (q == std::string_view::npos || std::filesystem::exists(std::string(url), ec)) return std::string(url);
    return std::string(url.substr(0, q));
  }
  std::string_view rest;
  if (StartsWith(url, "file://localhost/"))
    rest = url.substr(16);
  else if (StartsWith(url, "file:///"))
    rest = url.substr(7);
  else
    return {};
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      break;  // a query (such as "?v=") means nothing to a file
    } else {
      out.push_back(rest[i]);
    }
  }
  return out;
}

std::string LastSegment(std::string_view url) {
  size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

}  // namespace

HttpRequest::HttpRequest(Private, HttpClient* client, std::string url, HttpOptions options)
    : m_Client(client),
      m_Url(std::move(url)),
      m_Options(std::move(options)),
      m_LastActivity(SteadyClock::now()) {}

HttpRequest::~HttpRequest() {
  if (m_Easy) {
    if (m_Client) curl_multi_remove_handle(Multi(m_Client->m_Multi), Easy(m_Easy));
    curl_easy_cleanup(Easy(m_Easy));
  }
  if (m_Headers) curl_slist_free_all(static_cast<curl_slist*>(m_Headers));
}

float HttpRequest::progress() const {
  if (m_Done) return 1.0f;
  if (m_Length > 0) return std::min(1.0f, static_cast<float>(static_cast<double>(m_Received) / m_Length));
  return 0.0f;
}

void HttpRequest::Finish(std::string error) {
  if (m_Done) return;
  if (m_Easy) {
    if (m_Client) curl_multi_remove_handle(Multi(m_Client->m_Multi), Easy(m_Easy));
    curl_easy_cleanup(Easy(m_Easy));
    m_Easy = nullptr;
  }
  if (m_Headers) {
    curl_slist_free_all(static_cast<curl_slist*>(m_Headers));
    m_Headers = nullptr;
  }
  m_Error = std::move(error);
  if (!m_Body) {
    m_Body = MakeBytes(std::move(m_Buffer));
    m_Buffer = {};
  }
  m_Done = true;
}

void HttpRequest::Abort() {
  Finish("aborted");
}

size_t HttpRequest::OnData(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<HttpRequest*>(self);
  size_t n = size * count;
  if (r->m_Length < 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(Easy(r->m_Easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      r->m_Length = length;
      // The length is the server's word: reserve, but not without bound.
      r->m_Buffer.reserve(static_cast<size_t>(std::min<curl_off_t>(length, 256 << 20)));
    }
  }
  if (r->m_Options.maxBytes && r->m_Received + n > r->m_Options.maxBytes) {
    r->m_TooLarge = true;
    return 0;  // curl ends the transfer
  }
  r->m_Buffer.insert(r->m_Buffer.end(), data, data + n);
  r->m_Received += n;
  r->m_LastActivity = SteadyClock::now();
  return n;
}

size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<HttpRequest*>(self);
  size_t n = size * count;
  std::string_view line(data, n);
  if (StartsWith(line, "HTTP/")) {  // a new response (redirects give several)
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    r->m_StatusLine = std::string(line);
    r->m_Length = -1;
  }
  r->m_LastActivity = SteadyClock::now();
  return n;
}

bool HttpRequest::TypedError(std::string* error) const {
  if (!m_Done) {
    if (error) *error = "the download is not done";
    return true;
  }
  if (!m_Error.empty()) {
    if (error) *error = m_Error;
    return true;
  }
  return false;
}

std::shared_ptr<Texture2D> HttpRequest::texture(std::string* error) {
  if (!m_Texture && !TypedError(error)) m_Texture = DecodeTexture(m_Body->view(), LastSegment(m_Url), error);
  return m_Texture;
}

std::shared_ptr<AudioClip> HttpRequest::audioClip(std::string* error) {
  if (!m_Clip && !TypedError(error)) m_Clip = DecodeAudioClip(m_Body->view(), LastSegment(m_Url), error);
  return m_Clip;
}

std::shared_ptr<AssetBundle> HttpRequest::assetBundle(std::string* error) {
  if (!m_Bundle && !TypedError(error))
    m_Bundle = AssetBundle::LoadFromMemory(m_Body, LastSegment(m_Url), error);
  return m_Bundle;
}

HttpClient::HttpClient(App& app) : m_App(app) {
  InitCurlOnce();
  m_Multi = curl_multi_init();
  m_Hook = app.AddHook(FramePhase::FrameStart, [this] { Update(); });
}

HttpClient::~HttpClient() {
  m_App.RemoveHook(m_Hook);
  for (auto& r : m_Active) {
    r->Finish("aborted: the download service closed");
    r->m_Client = nullptr;
  }
  m_Active.clear();
  curl_multi_cleanup(Multi(m_Multi));
}

HttpRequestPtr HttpClient::Get(const std::string& url, HttpOptions options) {
  auto r = std::make_shared<HttpRequest>(HttpRequest::Private{}, this, url, std::move(options));
  m_Active.push_back(r);
  if (url.empty()) {
    r->m_IsFile = true;  // fails at the next update, like any other request
    return r;
  }
  if (!LocalPathOf(url).empty()) {
    r->m_IsFile = true;
    return r;
  }
  CURL* easy = curl_easy_init();
  if (!easy) {
    r->Finish("cannot start a download");
    return r;
  }
  r->m_Easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, r.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, r.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, r.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->m_CurlError);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // A server must not be able to redirect a download to a local file.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "shoal/1.0");
  // Transfers advance once per frame: a larger buffer lets one frame take in more of a big body.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
  if (r->m_Options.totalTimeout > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r->m_Options.totalTimeout * 1000));
  curl_slist* headers = nullptr;
  for (auto& h : r->m_Options.headers) headers = curl_slist_append(headers, h.c_str());
  if (headers) {
    r->m_Headers = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  }
  if (curl_multi_add_handle(Multi(m_Multi), easy) != CURLM_OK) r->Finish("cannot start a download");
  return r;
}

void HttpClient::Update() {
  int running = 0;
  curl_multi_perform(Multi(m_Multi), &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(Multi(m_Multi), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpRequest* r = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
    if (!r) continue;
    CURLcode code = msg->data.result;
    if (code != CURLE_OK && r->m_TooLarge) {
      r->Finish(fmt::format("the answer is larger than {} bytes", r->m_Options.maxBytes));
      continue;
    }
    if (code != CURLE_OK) {
      r->Finish(r->m_CurlError[0] ? std::string(r->m_CurlError) : std::string(curl_easy_strerror(code)));
      continue;
    }
    long status = 0;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
    r->m_Status = status;
    if (status >= 400)
      r->Finish(r->m_StatusLine.empty() ? fmt::format("HTTP error {}", status) : r->m_StatusLine);
    else
      r->Finish({});
  }

  auto now = SteadyClock::now();
  for (auto& r : m_Active) {
    if (r->m_Done) continue;
    if (r->m_IsFile) {
      std::string path = LocalPathOf(r->m_Url);
      if (r->m_Url.empty()) {
        r->Finish("empty URL");
        continue;
      }
      r->m_Body = MapFile(path);
      if (!r->m_Body) {
        r->Finish(fmt::format("cannot open file '{}': {}", path,
                              std::filesystem::exists(path) ? "not a readable file" : "no such file"));
        continue;
      }
      r->m_Received = r->m_Body->size();
      r->m_Length = static_cast<int64_t>(r->m_Body->size());
      r->Finish({});
      continue;
    }
    std::chrono::duration<double> quiet = now - r->m_LastActivity;
    if (quiet.count() > r->m_Options.stallTimeout)
      r->Finish(fmt::format("download stalled: nothing received for {:g} s", r->m_Options.stallTimeout));
  }
  std::erase_if(m_Active, [](const HttpRequestPtr& r) { return r->m_Done; });
}

HttpRequestPtr HttpClient::Fetch(const std::string& url, HttpOptions options) {
  HttpRequestPtr r = Get(url, std::move(options));
  while (!r->isDone()) {
    Update();
    if (!r->isDone()) Wait(50);
  }
  return r;
}

bool IsWebUrl(std::string_view url) {
  std::string lower = AsciiLower(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string UrlEncodePath(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

void HttpClient::Wait(int timeoutMs) {
  auto now = SteadyClock::now();
  for (auto& r : m_Active) {
    if (r->m_IsFile || r->m_Done) return;  // ready at the next update
    auto due = r->m_LastActivity + std::chrono::duration<double>(r->m_Options.stallTimeout);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
    timeoutMs = static_cast<int>(std::clamp<int64_t>(ms, 0, timeoutMs));
  }
  curl_multi_poll(Multi(m_Multi), nullptr, 0, timeoutMs, nullptr);
}

}  // namespace engine
