#pragma once
// A font file of a bundle (.ttf, .otf, .ttc). Loading it also makes it known to the current app's
// FontLibrary under the asset's name, so a Text whose `font` names it draws with it.
#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

class FontAsset final : public Asset {
 public:
  FontAsset(std::string name, Bytes bytes) : Asset(std::move(name)), m_Bytes(std::move(bytes)) {}
  AssetType type() const override { return AssetType::Font; }
  const char* TypeName() const override { return "Font"; }
  const Bytes& bytes() const { return m_Bytes; }

  // True when the bytes start as a TrueType, OpenType or collection file does.
  static bool LooksLikeFont(std::string_view bytes);

 protected:
  void ReleaseContents() override { m_Bytes.reset(); }

 private:
  Bytes m_Bytes;
};

}  // namespace engine
