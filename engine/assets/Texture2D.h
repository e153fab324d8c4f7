#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

// An image in memory: RGBA32, rows from the top.
class Texture2D final : public Asset {
 public:
  explicit Texture2D(int width = 1, int height = 1, std::string name = {});
  AssetType type() const override { return AssetType::Texture2D; }
  const char* TypeName() const override { return "Texture2D"; }

  int width() const { return m_Width; }
  int height() const { return m_Height; }
  const std::vector<uint8_t>& pixels() const {
    Fetch();
    return m_Pixels;
  }
  // Writable pixels; counts as a change (the renderer uploads the texture again).
  std::vector<uint8_t>& pixels() {
    Fetch();
    ++m_Revision;
    return m_Pixels;
  }
  // Grows with every change of size or pixels, so a renderer knows when its copy is stale.
  uint64_t revision() const { return m_Revision; }
  void MarkChanged() { ++m_Revision; }
  // Sets the size; the pixels become transparent black.
  void Resize(int width, int height);
  uint32_t GetPixel(int x, int y) const;  // 0xRRGGBBAA
  void SetPixel(int x, int y, uint32_t rgba);

  // Decodes PNG or JPEG bytes and takes the image's size. On bad bytes returns false with a reason in
  // `error` and leaves the texture unchanged.
  bool LoadImage(const Bytes& bytes, std::string* error = nullptr);
  bool LoadImage(std::string_view bytes, std::string* error = nullptr);
  // The picture is newer elsewhere (a renderer drew it into its own copy, as a camera's target): the
  // pixels are brought in by `fetch` (given them, at the texture's size) the first time anything
  // reads or writes them, not before; reading them is then no change. A new picture of the same
  // kind replaces a fetch not yet made; Resize, LoadImage and a release drop it. The revision stays.
  void SetPendingPixels(std::function<void(std::vector<uint8_t>& pixels)> fetch) {
    m_Fetch = std::move(fetch);
  }
  bool pixelsPending() const { return bool(m_Fetch); }
  // Null (reason in `error`) only when the encoder fails.
  Bytes EncodeToPNG(std::string* error = nullptr) const;
  // `quality` 1..100; alpha is dropped.
  Bytes EncodeToJPG(int quality = 75, std::string* error = nullptr) const;

 protected:
  void ReleaseContents() override;

 private:
  bool LoadImageImpl(std::string_view bytes, std::string* error);
  // Runs the pending fetch, if any.
  void Fetch() const {
    if (m_Fetch) {
      auto fetch = std::move(m_Fetch);
      m_Fetch = nullptr;
      fetch(m_Pixels);
    }
  }
  int m_Width;
  int m_Height;
  // Mutable: a pending picture is brought in by whoever reads first.
  mutable std::vector<uint8_t> m_Pixels;
  mutable std::function<void(std::vector<uint8_t>&)> m_Fetch;
  uint64_t m_Revision = 0;
};

// Decodes an image into a new texture; null with a reason in `error` for bytes that are no PNG/JPEG.
std::shared_ptr<Texture2D> DecodeTexture(std::string_view bytes, std::string name = {},
                                         std::string* error = nullptr);

}  // namespace engine
