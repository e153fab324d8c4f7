#pragma once
// Drawn widgets: the base Graphic (colour, raycast target), Text and Image. They sit on objects with
// rect nodes below a Canvas; the event system hits them by their screen rectangle.
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/ui/Color.h"

namespace engine {

class Sprite;
class Canvas;

class Graphic : public Component {
 public:
  const char* TypeName() const override { return "Graphic"; }
  bool WantsFrameCalls() const override { return false; }

  Color color = Color::white();
  // Whether pointer events can hit this graphic.
  bool raycastTarget = true;
  // The nearest Canvas above (or on) this object, or null.
  Canvas* canvas() const;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text : public Graphic {
 public:
  const char* TypeName() const override { return "Text"; }
  const std::string& text() const { return m_Text; }
  void SetText(std::string text) { m_Text = std::move(text); }
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;

 private:
  std::string m_Text;
};

class Image : public Graphic {
 public:
  const char* TypeName() const override { return "Image"; }
  std::shared_ptr<Sprite> sprite;  // optional; without one the image is a plain coloured rectangle
  bool preserveAspect = false;
  float fillAmount = 1.0f;
};

// An image that shows a texture rather than a sprite.
class RawImage : public Graphic {
 public:
  const char* TypeName() const override { return "RawImage"; }
};

}  // namespace engine
