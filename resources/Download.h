#pragma once
// The transfer behind a download task: a request of the engine's HTTP client (http, https and file
// URLs), or a read of a packaged file through the package's reader (folder or archive; no URL reaches
// inside an archive). Both finish on a frame
// after the one they start in, so callers see the same timing whatever the source.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/io/Bytes.h"

namespace engine {
class AssetBundle;
class AudioClip;
class Texture2D;
}  // namespace engine

namespace shoal {

class Download {
 public:
  virtual ~Download() = default;

  // Advances the transfer; the owning task calls it once per frame before looking at `isDone`.
  virtual void Poll() {}
  virtual bool isDone() const = 0;
  virtual float progress() const = 0;
  // Empty on success.
  virtual const std::string& error() const = 0;
  // The body once done; null before.
  virtual engine::Bytes bytes() const = 0;
  std::string text() const;
  // Typed results, made from the body once and kept; null with a reason in `why` when the transfer
  // failed or the body is not of that kind.
  virtual std::shared_ptr<engine::Texture2D> texture(std::string* why) = 0;
  virtual std::shared_ptr<engine::AudioClip> audioClip(std::string* why) = 0;
  virtual std::shared_ptr<engine::AssetBundle> assetBundle(std::string* why) = 0;
  // Stops the transfer; nothing when done.
  virtual void Abort() = 0;

  // A GET of `url` through the app's HTTP client; a body over `maxBytes` fails (0: the client's
  // default cap).
  static std::unique_ptr<Download> Http(const std::string& url, uint64_t maxBytes = 0);
  // The file `relative` ("datas/ui/main.ab") of the app's package, read at the first poll of a later
  // frame than the current one.
  static std::unique_ptr<Download> Packaged(std::string relative);
};

}  // namespace shoal
