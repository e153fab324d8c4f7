#pragma once
#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

// Text or raw bytes (.txt, .bytes). The bytes are shared, never copied.
class TextAsset final : public Asset {
 public:
  TextAsset(std::string name, Bytes bytes);
  AssetType type() const override { return AssetType::TextAsset; }
  const char* TypeName() const override { return "TextAsset"; }

  const Bytes& bytes() const { return m_Bytes; }
  std::string_view view() const { return m_Bytes ? m_Bytes->view() : std::string_view(); }
  std::string text() const { return std::string(view()); }

 protected:
  void ReleaseContents() override { m_Bytes.reset(); }

 private:
  Bytes m_Bytes;
};

}  // namespace engine
