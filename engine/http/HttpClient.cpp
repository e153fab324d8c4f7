/*
 * Runs HTTP downloads and local file reads through one kind of request object. Get starts a
 * request and puts it in m_Active; Update, hooked to the start of each frame, drives curl, whose
 * callbacks fill the request's buffer, then settles finished transfers, reads files and applies
 * the time and rate limits. Endings go through HttpRequest::Finish, which frees the curl handles
 * and fixes the body and error, after which Update drops the client's reference. Fetch runs the
 * same loop in place, sleeping in Wait between rounds. The typed getters decode the finished body
 * on first use.
 */
#include "engine/http/HttpClient.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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
    std::error_code ec;  // never throws: a name too long or unreadable is simply not that file
    size_t q = url.find_first_of("?#");
    // For example "/data/a.png?v=3" gives "/data/a.png", unless a file with that full name exists.
    if (q == std::string_view::npos || std::filesystem::exists(std::string(url), ec)) return std::string(url);
    return std::string(url.substr(0, q));
  }
  // Both cuts keep the slash that begins the path, 16 and 7 being the offset of each prefix's last
  // character.
  std::string_view rest;
  if (StartsWith(url, "file://localhost/"))
    rest = url.substr(16);
  else if (StartsWith(url, "file:///"))
    rest = url.substr(7);
  else
    return {};
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Escapes are decoded before the query test, so "%3F" yields a question mark within the name
    // while a bare one ends it. A percent sign without two hex digits stays as it is.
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
    : m_Client(client), m_Url(std::move(url)), m_Options(std::move(options)) {
  m_Started = m_LastActivity = m_WindowStart = client ? client->Now() : 0;
}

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
  // The first ending wins: an abort followed by a late timeout keeps "aborted".
  if (m_Done) return;
  // The easy handle leaves the multi handle before it is cleaned up, as curl requires, and the
  // header list is freed after it because curl only borrows the list.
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
  // A mapped file has set the body already. Otherwise the bytes received so far become the body,
  // even when the transfer failed part way.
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
  const uint64_t cap = r->m_Options.byteCap();
  // The announced length is known once the headers are in, so the first chunk asks for it; without
  // one, each later chunk asks again and the check on received bytes below does the limiting.
  if (r->m_Length < 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(Easy(r->m_Easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      r->m_Length = length;
      if (static_cast<uint64_t>(length) > cap) {
        r->m_TooLarge = true;  // announced larger than allowed: not one byte more is taken
        return 0;
      }
      // The length is the server's word, already held to the cap.
      r->m_Buffer.reserve(static_cast<size_t>(length));
    }
  }
  // With a cap of 1000 and 900 bytes held, a chunk of 200 is refused whole. A return value other
  // than the chunk size makes curl fail the transfer, and m_TooLarge tells Update why.
  if (r->m_Received + n > cap) {
    r->m_TooLarge = true;
    return 0;  // curl ends the transfer
  }
  r->m_Buffer.insert(r->m_Buffer.end(), data, data + n);
  r->m_Received += n;
  r->m_WindowBytes += n;
  if (r->m_Client) r->m_LastActivity = r->m_Client->Now();
  return n;
}

size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<HttpRequest*>(self);
  size_t n = size * count;
  std::string_view line(data, n);
  if (StartsWith(line, "HTTP/")) {  // a new response (redirects give several)
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    r->m_StatusLine = std::string(line);
    // A length learned from an earlier response must not stand for the next one.
    r->m_Length = -1;
  }
  // Headers count as activity against the stall limit, but only body bytes enter m_WindowBytes and
  // so the rate.
  if (r->m_Client) r->m_LastActivity = r->m_Client->Now();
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
  // A decoded texture is kept and returned again without touching `error`; after a failed decode
  // the next call tries anew. The clip and bundle getters work the same way.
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
  // The hook captures this client, so it goes first. Each request is finished while m_Client is
  // still set, since Finish needs the multi handle, and only then cut loose, because callers may
  // hold it longer than the client lives.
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
  // Registered before anything can fail, so a request that ends at once is still cleared by the
  // next update. This reference also keeps the request alive for curl, which holds raw pointers to
  // it.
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
  curl_slist* headers = nullptr;
  for (auto& h : r->m_Options.headers) headers = curl_slist_append(headers, h.c_str());
  if (headers) {
    r->m_Headers = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  }
  if (curl_multi_add_handle(Multi(m_Multi), easy) != CURLM_OK) r->Finish("cannot start a download");
  return r;
}

namespace {

// Why the local file `path` cannot be read, without throwing (a name over the system's limit, a
// permission error, a folder).
std::string FileFault(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return "not a readable file";
}

}  // namespace

double HttpClient::Now() const {
  // When set, the caller's clock drives the stall, deadline and rate limits alike.
  if (m_RuleClock) return m_RuleClock();
  return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

void HttpClient::UpdateRequest(HttpRequest& r, double now) {
  if (r.m_IsFile) {
    if (r.m_Url.empty()) return r.Finish("empty URL");
    std::string path = LocalPathOf(r.m_Url);
    r.m_Body = MapFile(path);
    if (!r.m_Body) return r.Finish(fmt::format("cannot open file '{}': {}", path, FileFault(path)));
    if (r.m_Body->size() > r.m_Options.byteCap()) {
      r.m_Body = nullptr;
      return r.Finish(fmt::format("the file is larger than {} bytes", r.m_Options.byteCap()));
    }
    r.m_Received = r.m_Body->size();
    r.m_Length = static_cast<int64_t>(r.m_Body->size());
    return r.Finish({});
  }
  const HttpOptions& o = r.m_Options;
  // The stall limit counts from the last header or data received and restarts with each, while the
  // deadline counts from the start whatever arrives.
  if (now - r.m_LastActivity > o.stallTimeout)
    return r.Finish(fmt::format("download stalled: nothing received for {:g} s", o.stallTimeout));
  if (now - r.m_Started > o.deadline())
    return r.Finish(fmt::format("download timed out: not done within {:g} s ({} bytes received)",
                                o.deadline(), r.m_Received));
  // Windows follow one another, each judged by itself, so a fast start cannot make up for a slow
  // stretch. With a minimum of 1000 bytes/s and a window of 10 s, 6000 bytes in 10 s is a rate of
  // 600 and ends the transfer.
  if (o.minRate > 0 && o.rateWindow > 0 && now - r.m_WindowStart >= o.rateWindow) {
    double rate = static_cast<double>(r.m_WindowBytes) / (now - r.m_WindowStart);
    if (rate < o.minRate)
      return r.Finish(
          fmt::format("download too slow: {} bytes in the last {:g} s (at least {:g} bytes/s needed)",
                      r.m_WindowBytes, now - r.m_WindowStart, o.minRate));
    r.m_WindowStart = now;
    r.m_WindowBytes = 0;
  }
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
    // Result and status are copied out before Finish, which removes the handle and with it what
    // `msg` points to.
    CURLcode code = msg->data.result;
    if (code != CURLE_OK && r->m_TooLarge) {
      r->m_Buffer = {};  // nothing of a refused body is kept
      long status = 0;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      r->m_Status = status;
      // An error status says more than the size of the page that came with it.
      if (status >= 400 && !r->m_StatusLine.empty())
        r->Finish(r->m_StatusLine);
      else
        r->Finish(fmt::format("the answer is larger than {} bytes", r->m_Options.byteCap()));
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

  // Limits are tested after the finished transfers are settled, so one that completed in this
  // round is not reported as late.
  const double now = Now();
  for (auto& r : m_Active) {
    if (r->m_Done) continue;
    // Callers are never thrown at: whatever goes wrong here ends that one transfer with its reason.
    try {
      UpdateRequest(*r, now);
    } catch (const std::exception& e) {
      // Without this, a file mapped before the exception would remain as the body.
      r->m_Body = nullptr;
      r->Finish(std::string("download failed: ") + e.what());
    }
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
  // Eight characters are enough for the longer prefix, and a shorter URL is taken as it is.
  std::string lower = AsciiLower(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string UrlEncodePath(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Bytes, not characters, are escaped, so "é" in UTF-8 becomes "%C3%A9". The percent sign is
  // escaped as well, so the input must not be encoded yet. The unsigned type keeps `c >> 4` within
  // the 16 digits.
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
  const double now = Now();
  for (auto& r : m_Active) {
    if (r->m_IsFile || r->m_Done) return;  // ready at the next update
    if (m_RuleClock) continue;             // a clock of the caller's own moves only when the caller moves it
    double due =
        std::min(r->m_LastActivity + r->m_Options.stallTimeout, r->m_Started + r->m_Options.deadline());
    // The cast cuts fractions, so one is added to wake just after the limit rather than before it:
    // 30.4 ms left gives 31.
    auto ms = static_cast<int64_t>((due - now) * 1000) + 1;
    // Each request can only shorten the wait, so it ends at the nearest limit; one already past
    // gives 0.
    timeoutMs = static_cast<int>(std::clamp<int64_t>(ms, 0, timeoutMs));
  }
  // Returns early when a socket has something to do.
  curl_multi_poll(Multi(m_Multi), nullptr, 0, timeoutMs, nullptr);
}

}  // namespace engine
