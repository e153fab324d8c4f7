// Mesh building of the widgets: the rebuild check, images (simple, preserve aspect, sliced, filled),
// raw images and texts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "engine/assets/Sprite.h"
#include "engine/core/App.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {
// Keys compare bit patterns rather than values, so a NaN equals itself and does not cause a
// rebuild at each call.
uint64_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}
uint64_t Ptr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}
// v0 belongs to the bottom edge y0 and v1 to the top edge y1. As v counts down, an upright picture
// needs v0 above v1, as in the 0, 1, 1, 0 passed for a whole texture.
void Quad(VertexHelper& vh, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
          Color32 c) {
  // Corners from the top-left, clockwise; v counts down from the texture's top.
  const UIVertex q[4] = {UIVertex::At({x0, y1, 0}, c, {u0, v1}), UIVertex::At({x1, y1, 0}, c, {u1, v1}),
                         UIVertex::At({x1, y0, 0}, c, {u1, v0}), UIVertex::At({x0, y0, 0}, c, {u0, v0})};
  vh.AddUIVertexQuad(q);
}
}  // namespace

Rect Graphic::LocalRect() const {
  if (RectNode* r = rectNode()) return r->rect();
  // Without a rect node the graphic is 100 by 100 units around its origin.
  return Rect{-50, -50, 100, 100};
}

void Graphic::AppendMeshKey(std::vector<uint64_t>& key) const {
  (void)key;
}

// Collects the current inputs in m_Scratch and returns the stored mesh if they match m_Key and
// nothing marked it dirty. An input that is neither in the key nor followed by SetVerticesDirty
// leaves the old mesh in place.
const VertexHelper& Graphic::GetMesh() {
  m_Scratch.clear();
  Rect r = LocalRect();
  for (float f : {r.x, r.y, r.width, r.height, color.r, color.g, color.b, color.a})
    m_Scratch.push_back(Bits(f));
  AppendMeshKey(m_Scratch);
  if (SceneObject* o = gameObject()) {
    for (auto& c : o->components())
      if (dynamic_cast<IMeshModifier*>(c.get()))
        m_Scratch.push_back(Ptr(c.get()) ^ (c->isActiveAndEnabled() && !c->IsDestroyed() ? 1u : 0u));
  }
  if (!m_Dirty && m_Scratch == m_Key) return m_Mesh;
  // Swapping keeps both buffers' storage for the next call.
  m_Key.swap(m_Scratch);
  // Cleared before the build, so a SetVerticesDirty made while building still counts at the next
  // call.
  m_Dirty = false;
  ++m_Rebuilds;
  m_Mesh.Clear();
  OnPopulateMesh(m_Mesh);
  if (SceneObject* o = gameObject()) {
    for (auto& c : o->components())
      if (auto* m = dynamic_cast<IMeshModifier*>(c.get()); m && !c->IsDestroyed()) m->ModifyMesh(m_Mesh);
  }
  return m_Mesh;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  Rect r = LocalRect();
  Quad(vh, r.x, r.y, r.x + r.width, r.y + r.height, 0, 1, 1, 0, Color32::From(color));
}

// ---- Image ----

std::shared_ptr<Texture2D> Image::mainTexture() const {
  return sprite ? sprite->texture() : nullptr;
}

void Image::AppendMeshKey(std::vector<uint64_t>& key) const {
  key.push_back(Ptr(sprite.get()));
  if (sprite) {
    // The sprite's rectangle and border are in the key because they can change while the pointer
    // stays the same.
    Rect sr = sprite->rect();
    for (float f : {sr.x, sr.y, sr.width, sr.height, sprite->border.x, sprite->border.y, sprite->border.z,
                    sprite->border.w})
      key.push_back(Bits(f));
  }
  // Each field has its own bits: aspect 0, type 1 to 3, fill method from 4, origin 6, centre 7. A
  // sliced image with its centre and no other option gives 2 + 128 = 130.
  key.push_back(uint64_t(preserveAspect) | uint64_t(type) << 1 | uint64_t(fillMethod) << 4 |
                uint64_t(fillOrigin & 1) << 6 | uint64_t(fillCenter) << 7);
  key.push_back(Bits(fillAmount));
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  Rect r = LocalRect();
  Color32 c = Color32::From(color);
  const Texture2D* tex = sprite && sprite->texture() ? sprite->texture().get() : nullptr;
  // A sprite whose texture is gone shows nothing rather than a white box.
  if (sprite && (!tex || tex->width() <= 0 || tex->height() <= 0)) return;
  // Without a sprite the whole (white) image stands in: the fill and the aspect still apply.
  float tw = tex ? float(tex->width()) : 1, th = tex ? float(tex->height()) : 1;
  Rect sr = sprite ? sprite->rect() : Rect{0, 0, 1, 1};
  // Texture coordinates, v down: a sprite rectangle's bottom is the larger v.
  float u0 = sr.x / tw, u1 = (sr.x + sr.width) / tw;
  // For a sprite at y 20, 30 high, in a texture 100 high, vBottom is 0.8 and vTop 0.5.
  float vBottom = 1.0f - sr.y / th, vTop = 1.0f - (sr.y + sr.height) / th;

  // A sliced image whose sprite has no border falls through and is drawn as one stretched quad.
  if (sprite && type == Type::Sliced &&
      (sprite->border.x + sprite->border.y + sprite->border.z + sprite->border.w) > 0) {
    Vector4 b = sprite->border;  // left, bottom, right, top
    // Borders shrink together when the rectangle is smaller than they are.
    float sx = b.x + b.z > r.width && b.x + b.z > 0 ? r.width / (b.x + b.z) : 1.0f;
    float sy = b.y + b.w > r.height && b.y + b.w > 0 ? r.height / (b.y + b.w) : 1.0f;
    // Borders of 30 and 30 in a width of 40 scale by 2/3 to about 20 each, leaving practically no
    // middle column. The two axes shrink independently.
    float xs[4] = {r.x, r.x + b.x * sx, r.x + r.width - b.z * sx, r.x + r.width};
    float ys[4] = {r.y, r.y + b.y * sy, r.y + r.height - b.w * sy, r.y + r.height};
    // The texture cuts use the unscaled borders, so a shrunken border still shows its whole part
    // of the sprite.
    float us[4] = {u0, (sr.x + b.x) / tw, (sr.x + sr.width - b.z) / tw, u1};
    float vs[4] = {vBottom, 1.0f - (sr.y + b.y) / th, 1.0f - (sr.y + sr.height - b.w) / th, vTop};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        if (i == 1 && j == 1 && !fillCenter) continue;
        // Drops pieces without area, such as the column of a zero border.
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        Quad(vh, xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1], c);
      }
    return;
  }

  float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  if (sprite && preserveAspect && sr.width > 0 && sr.height > 0 && r.width > 0 && r.height > 0) {
    float spriteAspect = sr.width / sr.height, rectAspect = r.width / r.height;
    RectNode* rn = rectNode();
    Vector2 pivot = rn ? rn->pivot : Vector2(0.5f, 0.5f);
    if (spriteAspect > rectAspect) {
      // A 200 by 100 sprite in a 100 by 100 rectangle becomes 50 high. The 50 units left over are
      // split by the pivot: 0.5 centres the sprite, 0 puts it at the bottom.
      float h = r.width / spriteAspect;
      y0 = r.y + (r.height - h) * pivot.y;
      y1 = y0 + h;
    } else {
      float w = r.height * spriteAspect;
      x0 = r.x + (r.width - w) * pivot.x;
      x1 = x0 + w;
    }
  }
  // Runs after the aspect fit, so the share is taken of the fitted area. Position and texture are
  // cut by the same share, which crops the picture instead of squeezing it: 0.25 of a 200 wide
  // image is a 50 wide quad showing a quarter of the sprite.
  if (type == Type::Filled) {
    float t = std::clamp(fillAmount, 0.0f, 1.0f);
    if (t <= 0) return;
    if (fillMethod == FillMethod::Horizontal) {
      float w = (x1 - x0) * t, du = (u1 - u0) * t;
      if (fillOrigin == 0) {
        x1 = x0 + w;
        u1 = u0 + du;
      } else {
        x0 = x1 - w;
        u0 = u1 - du;
      }
    } else {
      // vBottom is the larger v, so dv is positive and is subtracted to move up from the bottom,
      // added to move down from the top.
      float h = (y1 - y0) * t, dv = (vBottom - vTop) * t;
      if (fillOrigin == 0) {
        y1 = y0 + h;
        vTop = vBottom - dv;
      } else {
        y0 = y1 - h;
        vBottom = vTop + dv;
      }
    }
  }
  Quad(vh, x0, y0, x1, y1, u0, vBottom, u1, vTop, c);
}

// ---- RawImage ----

void RawImage::AppendMeshKey(std::vector<uint64_t>& key) const {
  key.push_back(Ptr(texture.get()));
  for (float f : {uvRect.x, uvRect.y, uvRect.width, uvRect.height}) key.push_back(Bits(f));
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  if (!texture) return;  // nothing to show until a texture is set
  Rect r = LocalRect();
  Quad(vh, r.x, r.y, r.x + r.width, r.y + r.height, uvRect.x, 1.0f - uvRect.y, uvRect.x + uvRect.width,
       1.0f - (uvRect.y + uvRect.height), Color32::From(color));
}

// ---- Text ----

void Text::SetText(std::string text) {
  if (text == m_Text) return;
  m_Text.swap(text);
  // Needed because AppendMeshKey leaves the string out of the key.
  SetVerticesDirty();
}

Font* Text::ResolveFont() const {
  App* app = App::Current();
  if (!app) return nullptr;
  return app->Get<FontLibrary>().FindOrDefault(font);
}

std::shared_ptr<Texture2D> Text::mainTexture() const {
  Font* f = ResolveFont();
  return f ? f->atlas() : nullptr;
}

void Text::AppendMeshKey(std::vector<uint64_t>& key) const {
  Font* f = ResolveFont();
  key.push_back(Ptr(f));
  // A new atlas generation forces a rebuild even though the text and its settings stayed the same.
  key.push_back(f ? f->atlasGeneration() : 0);
  // The cast to 32 bits keeps a negative size from spilling into the fields above it. The overflow
  // modes have one bit each, so only values 0 and 1 stay apart.
  key.push_back(uint64_t(uint32_t(fontSize)) | uint64_t(alignment) << 32 | uint64_t(richText) << 40 |
                uint64_t(horizontalOverflow) << 41 | uint64_t(verticalOverflow) << 42);
  key.push_back(Bits(lineSpacing));
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  TextSettings s;
  s.font = ResolveFont();
  s.fontSize = fontSize;
  s.alignment = alignment;
  s.lineSpacing = lineSpacing;
  s.richText = richText;
  s.horizontalOverflow = horizontalOverflow;
  s.verticalOverflow = verticalOverflow;
  s.color = Color32::From(color);
  s.rect = LocalRect();
  // The layout is stored only here, so layout() shows a new text only after the next GetMesh.
  m_Layout = LayoutText(m_Text, s, vh);
}

}  // namespace engine
