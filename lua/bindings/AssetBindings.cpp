// Textures and sprites for scripts. Both are engine objects; a texture or sprite made for a script is
// owned by its handle, one of a bundle by the bundle's asset cache.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/core/Color.h"
#include "engine/render/RenderTextures.h"
#include "engine/render/SpriteRenderer.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

namespace {

using engine::Color;
using engine::Sprite;
using engine::Texture2D;

uint8_t Byte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Called before each pixel access below, so a bad coordinate becomes a script error and never
// reaches the texture. On a 64x64 texture 63 is the last valid x or y, and 64 throws.
void InRange(const Texture2D& t, int x, int y) {
  if (x < 0 || y < 0 || x >= t.width() || y >= t.height())
    throw ScriptError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the " +
                      std::to_string(t.width()) + "x" + std::to_string(t.height()) + " texture");
}

}  // namespace

void BindAssets(LuaEnv& env) {
  env.Class<engine::Asset>("Asset").Base<engine::Object>().Doc(
      "A loaded asset (texture, sprite, clip, text, template).");

  env.Class<Texture2D>("Texture2D")
      .Base<engine::Asset>()
      .Doc("An image in memory, 32-bit colour. Pixel (0, 0) is the top-left one.")
      .Factory(
          [](int width, int height) {
            // Tested before anything is allocated: at 32 bits a pixel, the largest size accepted
            // already takes 16384 * 16384 * 4 bytes, which is 1 GiB.
            if (width < 1 || height < 1 || width > 16384 || height > 16384)
              throw ScriptError("texture size must be 1 to 16384 pixels a side");
            // Returned as a shared pointer so that pushing it stores the ownership in the script's
            // handle; a raw pointer would leave the new texture without an owner.
            return std::make_shared<Texture2D>(width, height);
          },
          "width, height", "A new transparent texture.")
      .Static(
          "RenderTexture",
          [](const std::string& name, int width, int height) -> std::shared_ptr<Texture2D> {
            std::string why;
            // A null result means the declaration was refused, and the reason left in why becomes
            // part of the script error. The size limits are not tested here but left to Declare.
            auto t = ScriptApp().Get<engine::RenderTextures>().Declare(name, width, height, &why);
            if (!t) throw ScriptError("Texture2D.RenderTexture(\"" + name + "\"): " + why);
            return t;
          },
          "name, width, height",
          "The render texture of that name (as scene documents declare them), made transparent when "
          "there is none yet; an error for another size of the same name or a side outside 1..4096.")
      .Static(
          "FindRenderTexture",
          [](const std::string& name) -> std::shared_ptr<Texture2D> {
            // An unknown name is not an error here, unlike in RenderTexture: the null pointer goes
            // back to the script as nil.
            return ScriptApp().Get<engine::RenderTextures>().Find(name);
          },
          "name", "The render texture of that name, or nil.")
      .Property("width", &Texture2D::width)
      .Property("height", &Texture2D::height)
      .Method(
          "GetPixel",
          [](Texture2D& t, int x, int y) {
            InRange(t, x, y);
            // Red sits in the top byte and alpha in the lowest, so 0xFF800040 reads as red 1,
            // green 128/255, blue 0 and alpha 64/255.
            uint32_t p = t.GetPixel(x, y);
            return Color(((p >> 24) & 0xFF) / 255.0f, ((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f,
                         (p & 0xFF) / 255.0f);
          },
          "x, y")
      .Method(
          "SetPixel",
          [](Texture2D& t, int x, int y, const Color& c) {
            InRange(t, x, y);
            // Packs in the order GetPixel unpacks: (1, 0.5, 0, 1) becomes 0xFF8000FF. Each shifted
            // byte is widened to uint32_t first, as it would otherwise be promoted to int, where a
            // red of 128 or more shifted by 24 no longer fits.
            t.SetPixel(x, y,
                       (uint32_t(Byte(c.r)) << 24) | (uint32_t(Byte(c.g)) << 16) |
                           (uint32_t(Byte(c.b)) << 8) | Byte(c.a));
          },
          "x, y, color");

  env.Class<Sprite>("Sprite")
      .Base<engine::Asset>()
      .Doc("A rectangle of a texture with a pivot.")
      .Static(
          "Create",
          [](std::shared_ptr<Texture2D> texture) {
            // The conversion accepts nil and turns it into a null pointer, so the missing texture
            // has to be caught here.
            if (!texture) throw ScriptError("Sprite.Create needs a texture");
            return Sprite::Create(std::move(texture));
          },
          "texture", "A sprite covering the whole texture, pivot at its centre.")
      .Property("texture", [](Sprite& s) { return s.texture(); })
      .Property(
          "rect", [](Sprite& s) { return s.rect(); }, "In pixels of the texture.")
      .Property(
          "pivot", [](Sprite& s) { return s.pivot(); }, "In pixels from the rectangle's lower-left corner.");

  using engine::SpriteRenderer;
  // The sprite and mainTexture setters move the pointer into the renderer, which then shares the
  // ownership the script's handle has, so an object made by a script stays alive after the script
  // drops its handle. A handle without ownership gives a pointer that keeps nothing alive. The
  // mainTextureOffset getter returns a copy: a script has to assign a whole vector, since changing
  // x on the value it read does not reach the material.
  env.Class<SpriteRenderer>("SpriteRenderer")
      .Base<engine::Component>()
      .Doc("A sprite in the world, drawn at its node: a sprite pixel is 1/pixelsPerUnit units.")
      .Property(
          "sprite", [](SpriteRenderer& r) { return r.sprite; },
          [](SpriteRenderer& r, std::shared_ptr<Sprite> s) { r.sprite = std::move(s); }, "nil draws nothing.")
      .Field("color", &SpriteRenderer::color, "Tint multiplied into the sprite.")
      .Field("sortingOrder", &SpriteRenderer::sortingOrder, "Lower orders are drawn first.")
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY)
      .Field("pixelsPerUnit", &SpriteRenderer::pixelsPerUnit)
      .Property(
          "mainTextureOffset", [](SpriteRenderer& r) { return r.material.mainTextureOffset; },
          [](SpriteRenderer& r, const engine::Vector2& v) { r.material.mainTextureOffset = v; },
          "The material's texture offset in texture units; the texture repeats.")
      .Property(
          "mainTexture", [](SpriteRenderer& r) { return r.material.mainTexture; },
          [](SpriteRenderer& r, std::shared_ptr<Texture2D> t) { r.material.mainTexture = std::move(t); },
          "The material's texture, shown whole in place of the sprite's (a render texture); nil shows the "
          "sprite.");
}

}  // namespace shoal::lua
