#pragma once
// HTTP(S) GET downloads through libcurl's multi interface. One client per App
// (App::Get<HttpClient>()), advanced at the start of every frame on the main thread; nothing here
// ever blocks the frame. "file://" URLs and absolute paths are read from disk the same way, so every
// download source looks alike to callers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Bytes.h"

namespace engine {

class App;
class Texture2D;
class AudioClip;
class AssetBundle;
class HttpClient;

// Every transfer is bounded in size, in rate and in time; the defaults hold for any caller that
// sets nothing, so no download is ever unbounded (docs/reliability.md).
struct HttpOptions {
  static constexpr uint64_t kDefaultMaxBytes = 256ull << 20;  // 256 MiB
  static constexpr double kDefaultDeadline = 900.0;           // 15 minutes

  // A transfer that receives nothing for this long fails (connecting included).
  double stallTimeout = 30.0;
  // A transfer that receives fewer than `minRate` bytes a second, averaged over each `rateWindow`
  // seconds, fails (0: no rate rule). A drip of bytes keeps the stall rule quiet, not this one.
  double minRate = 1024;
  double rateWindow = 30.0;
  // Extra request header lines ("Name: value"); a "User-Agent: ..." line replaces the default one.
  std::vector<std::string> headers;
  // The whole transfer fails after this many seconds (0: the default deadline).
  double totalTimeout = 0;
  // A body larger than this fails the transfer, as soon as the server announces or sends more
  // (0: the default cap). Callers that know the size (a manifest entry) pass it.
  uint64_t maxBytes = 0;

  uint64_t byteCap() const { return maxBytes ? maxBytes : kDefaultMaxBytes; }
  double deadline() const { return totalTimeout > 0 ? totalTimeout : kDefaultDeadline; }
};

// True for an http:// or https:// address (scheme in any case).
bool IsWebUrl(std::string_view url);

// A path for a URL: every byte but ASCII letters, digits and "-_.~" percent-encoded (upper-case hex);
// "/" stays a separator.
std::string UrlEncodePath(std::string_view path);

class HttpRequest {
 public:
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  const std::string& url() const { return m_Url; }
  // 0..1 from the length when the server sends one, else 0 until done; 1 when done.
  float progress() const;
  bool isDone() const { return m_Done; }
  // Empty on success; the transport's message, or the status line ("HTTP/1.1 404 Not Found") for an
  // error status.
  const std::string& error() const { return m_Error; }
  // The options the transfer runs under.
  const HttpOptions& options() const { return m_Options; }
  // 0 when no response came (or a file was read).
  long statusCode() const { return m_Status; }
  uint64_t bytesReceived() const { return m_Received; }
  // -1 while unknown.
  int64_t contentLength() const { return m_Length; }

  // The body once done (also for an error status, as the server sent it); null before. Kept once and
  // shared: every caller gets the same buffer.
  const Bytes& bytes() const { return m_Body; }
  std::string text() const { return m_Body ? m_Body->str() : std::string(); }
  std::string_view view() const { return m_Body ? m_Body->view() : std::string_view(); }

  // Typed results, made from the body on first use and kept (every caller gets the same object).
  // Null with a reason in `error` when the request failed or the body is not of that kind.
  std::shared_ptr<Texture2D> texture(std::string* error = nullptr);
  std::shared_ptr<AudioClip> audioClip(std::string* error = nullptr);
  std::shared_ptr<AssetBundle> assetBundle(std::string* error = nullptr);

  // Stops the transfer; it ends with the error "aborted". Nothing when already done.
  void Abort();

 private:
  friend class HttpClient;
  struct Private {};

 public:
  HttpRequest(Private, HttpClient* client, std::string url, HttpOptions options);

 private:
  void Finish(std::string error);
  bool TypedError(std::string* error) const;

  HttpClient* m_Client;  // cleared when the client goes
  std::string m_Url;
  HttpOptions m_Options;
  void* m_Easy = nullptr;     // CURL*
  void* m_Headers = nullptr;  // curl_slist*
  bool m_Done = false;
  bool m_IsFile = false;
  std::string m_Error;
  long m_Status = 0;
  std::string m_StatusLine;
  uint64_t m_Received = 0;
  int64_t m_Length = -1;
  std::vector<uint8_t> m_Buffer;
  Bytes m_Body;
  // Times on the client's clock (HttpClient::Now): start, last byte, start of the rate window.
  double m_Started = 0;
  double m_LastActivity = 0;
  double m_WindowStart = 0;
  uint64_t m_WindowBytes = 0;
  char m_CurlError[256] = {};
  bool m_TooLarge = false;
  std::shared_ptr<Texture2D> m_Texture;
  std::shared_ptr<AudioClip> m_Clip;
  std::shared_ptr<AssetBundle> m_Bundle;

  static size_t OnData(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

class HttpClient {
 public:
  explicit HttpClient(App& app);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET; it advances in the frames that follow. http, https (certificates verified) and
  // file URLs; redirects are followed between http and https only.
  HttpRequestPtr Get(const std::string& url, HttpOptions options = {});
  // A GET run to its end before returning, blocking the calling thread (a script call that must
  // answer at once, tools; never the frame loop). Other transfers advance meanwhile.
  HttpRequestPtr Fetch(const std::string& url, HttpOptions options = {});

  // Advances every transfer without blocking; runs at the start of every frame.
  void Update();
  // Waits up to `timeoutMs` for network activity (tools and tests that wait on real I/O; never the
  // frame loop).
  void Wait(int timeoutMs);
  size_t activeCount() const { return m_Active.size(); }

  // Seconds on the clock the stall, rate and deadline rules are measured by: real (steady) time,
  // since a transfer's speed is a fact of the network, not of the frames. A test hands in a clock of
  // its own (the app's manual clock) to drive the rules frame by frame.
  double Now() const;
  void SetRuleClock(std::function<double()> clock) { m_RuleClock = std::move(clock); }

 private:
  friend class HttpRequest;
  App& m_App;
  uint64_t m_Hook = 0;
  void* m_Multi;  // CURLM*
  std::vector<std::shared_ptr<HttpRequest>> m_Active;
  std::function<double()> m_RuleClock;
  void UpdateRequest(HttpRequest& r, double now);
};

}  // namespace engine
