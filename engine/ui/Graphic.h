#pragma once
// Drawn widgets: the base Graphic (colour, raycast target, mesh), Text, Image and RawImage. They sit on
// objects with rect nodes below a Canvas; the event system hits them by their screen rectangle.
//
// Each graphic keeps its mesh (VertexHelper, local units, y up) and rebuilds it only when something it
// is made from changed: the rectangle, the colour, the widget's own fields (the text, the sprite, ...),
// or the mesh modifiers beside it (added, removed, switched on or off). After building, every
// component of the object implementing IMeshModifier rewrites the mesh, in component order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/text/TextLayout.h"
#include "engine/text/VertexHelper.h"
#include "engine/ui/Color.h"

namespace engine {

class Sprite;
class Canvas;
class Texture2D;
class Font;

class Graphic : public Component {
 public:
  const char* TypeName() const override { return "Graphic"; }
  bool WantsFrameCalls() const override { return false; }

  Color color = Color::white();
  // Whether pointer events can hit this graphic.
  bool raycastTarget = true;
  // The nearest Canvas above (or on) this object, or null.
  Canvas* canvas() const;

  // The mesh, rebuilt first when its inputs changed.
  const VertexHelper& GetMesh();
  // Forces a rebuild at the next GetMesh (a modifier's field changed, say).
  void SetVerticesDirty() { m_Dirty = true; }
  int64_t meshRebuilds() const { return m_Rebuilds; }
  // The texture the mesh samples; null draws the vertex colours alone.
  virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }

 protected:
  // Fills the mesh; the default is one quad over the rectangle in the colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  // The widget's own inputs, compared with the last build's to decide on a rebuild.
  virtual void AppendMeshKey(std::vector<uint64_t>& key) const;
  Rect LocalRect() const;

 private:
  VertexHelper m_Mesh;
  std::vector<uint64_t> m_Key, m_Scratch;
  bool m_Dirty = true;
  int64_t m_Rebuilds = 0;
};

class Text : public Graphic {
 public:
  const char* TypeName() const override { return "Text"; }
  const std::string& text() const { return m_Text; }
  void SetText(std::string text);
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  // A font loaded into the FontLibrary under this name; empty or unknown: the system font.
  std::string font;
  float lineSpacing = 1.0f;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

  std::shared_ptr<Texture2D> mainTexture() const override;
  // The last build's layout (characters, lines, size).
  const TextLayoutResult& layout() const { return m_Layout; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  void AppendMeshKey(std::vector<uint64_t>& key) const override;

 private:
  Font* ResolveFont() const;
  std::string m_Text;
  TextLayoutResult m_Layout;
};

class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Filled };
  enum class FillMethod { Horizontal, Vertical };

  const char* TypeName() const override { return "Image"; }
  std::shared_ptr<Sprite> sprite;  // optional; without one the image is a plain coloured rectangle
  bool preserveAspect = false;
  Type type = Type::Simple;
  // Filled images show this share of the sprite, from the fill origin (0: left or bottom, 1: right or top).
  float fillAmount = 1.0f;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool fillCenter = true;  // sliced: draw the middle piece

  std::shared_ptr<Texture2D> mainTexture() const override;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  void AppendMeshKey(std::vector<uint64_t>& key) const override;
};

// An image that shows a texture (or a part of it) rather than a sprite.
class RawImage : public Graphic {
 public:
  const char* TypeName() const override { return "RawImage"; }
  std::shared_ptr<Texture2D> texture;
  Rect uvRect{0, 0, 1, 1};  // v up, as sprite rectangles count
  std::shared_ptr<Texture2D> mainTexture() const override { return texture; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  void AppendMeshKey(std::vector<uint64_t>& key) const override;
};

}  // namespace engine
