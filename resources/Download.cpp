/*
 * Carries one transfer behind a common interface, either over the engine's HTTP client or as a
 * read from the app's package. The HTTP variant takes its state and results from its request. The
 * packaged one keeps its own: it remembers the frame it was made on, reads the whole file in a
 * later `Poll`, and decodes the body when a typed result is asked for. A packaged transfer
 * therefore stays pending until its owner polls it on a later frame or aborts it.
 */
#include "resources/Download.h"

#include <fmt/format.h>

#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "engine/http/HttpClient.h"
#include "engine/platform/Paths.h"

namespace shoal {

// Missing bytes and an empty body both give an empty string; callers tell them apart by `isDone`
// and `error`.
std::string Download::text() const {
  engine::Bytes b = bytes();
  return b ? b->str() : std::string();
}

namespace {

class HttpDownload final : public Download {
 public:
  explicit HttpDownload(engine::HttpRequestPtr request) : m_Request(std::move(request)) {}
  // Dropping the object also ends the request, so an owner need not call `Abort` first.
  ~HttpDownload() override { m_Request->Abort(); }

  bool isDone() const override { return m_Request->isDone(); }
  float progress() const override { return m_Request->progress(); }
  const std::string& error() const override { return m_Request->error(); }
  engine::Bytes bytes() const override { return m_Request->bytes(); }
  std::shared_ptr<engine::Texture2D> texture(std::string* why) override { return m_Request->texture(why); }
  std::shared_ptr<engine::AudioClip> audioClip(std::string* why) override {
    return m_Request->audioClip(why);
  }
  std::shared_ptr<engine::AssetBundle> assetBundle(std::string* why) override {
    return m_Request->assetBundle(why);
  }
  void Abort() override { m_Request->Abort(); }

 private:
  engine::HttpRequestPtr m_Request;
};

class PackagedDownload final : public Download {
 public:
  explicit PackagedDownload(std::string relative)
      : m_Relative(std::move(relative)),
        m_StartFrame(engine::CurrentApp("PackagedDownload").time().frameCount) {}

  void Poll() override {
    // Made on frame 10, the transfer stays pending through polls on frame 10 and is read at the
    // first poll on frame 11 or later; `m_Done` keeps it to one read.
    if (m_Done || engine::CurrentApp("PackagedDownload::Poll").time().frameCount <= m_StartFrame) return;
    // One read at the first poll of a later frame, as the HTTP client reads a file URL.
    m_Body = engine::Paths::Current().package().ReadAll(m_Relative);
    if (!m_Body) m_Error = fmt::format("cannot read packaged file '{}'", m_Relative);
    m_Done = true;
  }
  bool isDone() const override { return m_Done; }
  float progress() const override { return m_Done ? 1.0f : 0.0f; }
  const std::string& error() const override { return m_Error; }
  engine::Bytes bytes() const override { return m_Body; }
  std::shared_ptr<engine::Texture2D> texture(std::string* why) override {
    // Only a non-null result is kept, so after a failed decode the next call decodes the body
    // again.
    if (!m_Texture && Ready(why)) m_Texture = engine::DecodeTexture(m_Body->view(), Name(), why);
    return m_Texture;
  }
  std::shared_ptr<engine::AudioClip> audioClip(std::string* why) override {
    if (!m_Clip && Ready(why)) m_Clip = engine::DecodeAudioClip(m_Body->view(), Name(), why);
    return m_Clip;
  }
  std::shared_ptr<engine::AssetBundle> assetBundle(std::string* why) override {
    if (!m_Bundle && Ready(why)) m_Bundle = engine::AssetBundle::LoadFromMemory(m_Body, Name(), why);
    return m_Bundle;
  }
  // Ends as done with an error, so later polls skip the read and `Ready` refuses typed results.
  void Abort() override {
    if (m_Done) return;
    m_Error = "aborted";
    m_Done = true;
  }

 private:
  bool Ready(std::string* why) const {
    if (!m_Done || !m_Error.empty()) {
      if (why) *why = m_Done ? m_Error : std::string("the download is not done");
      return false;
    }
    return true;
  }
  // Gives the decoders the bare file name: "datas/ui/main.ab" becomes "main.ab".
  std::string Name() const {
    size_t slash = m_Relative.rfind('/');
    return slash == std::string::npos ? m_Relative : m_Relative.substr(slash + 1);
  }

  std::string m_Relative;
  int64_t m_StartFrame;
  bool m_Done = false;
  std::string m_Error;
  engine::Bytes m_Body;
  std::shared_ptr<engine::Texture2D> m_Texture;
  std::shared_ptr<engine::AudioClip> m_Clip;
  std::shared_ptr<engine::AssetBundle> m_Bundle;
};

}  // namespace

std::unique_ptr<Download> Download::Http(const std::string& url, uint64_t maxBytes) {
  engine::HttpOptions options;
  options.maxBytes = maxBytes;
  return std::make_unique<HttpDownload>(
      engine::CurrentState<engine::HttpClient>("Download::Http").Get(url, options));
}

std::unique_ptr<Download> Download::Packaged(std::string relative) {
  return std::make_unique<PackagedDownload>(std::move(relative));
}

}  // namespace shoal
