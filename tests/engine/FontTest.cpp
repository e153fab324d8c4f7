// Fonts: the system's Chinese font, fonts from bundles named by texts, and bad font data.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "engine/assets/FontAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/io/Bytes.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Graphic.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

class FontTest : public shoal::test::AppTest {
 protected:
  // The system font's file, as fontconfig found it.
  Bytes SystemFontBytes() {
    Font* f = app->Get<FontLibrary>().Default();
    if (!f) return nullptr;
    return MapFile(f->name().substr(std::string("system:").size()));
  }
};

TEST_F(FontTest, ABundleFontIsUsedByTheTextThatNamesIt) {
  Bytes font = SystemFontBytes();
  ASSERT_TRUE(font) << "no CJK system font";
  BundleWriter w;
  std::string error;
  ASSERT_TRUE(w.Add("title.ttc", font, BundleCompression::Stored, &error)) << error;
  ASSERT_TRUE(
      w.Add("broken.ttf", std::string_view("definitely not a font file"), BundleCompression::Stored, &error));
  auto bundle = AssetBundle::LoadFromMemory(w.Finish(&error), "fonts.ab");
  ASSERT_TRUE(bundle) << error;

  SceneObject* o = app->scene().CreateObject("label", nullptr, true);
  auto* text = o->AddComponent<Text>();
  text->font = "title";
  text->SetText("标题");
  FontLibrary& lib = app->Get<FontLibrary>();
  EXPECT_EQ(text->mainTexture(), lib.Default()->atlas());  // not loaded yet: the system font

  auto asset = AssetCast<FontAsset>(bundle->LoadAsset("title", AssetType::Font, &error));
  ASSERT_TRUE(asset) << error;
  Font* title = lib.Find("title");
  ASSERT_NE(title, nullptr);
  EXPECT_NE(title, lib.Default());
  EXPECT_EQ(text->GetMesh().currentVertCount(), 8);
  EXPECT_EQ(text->mainTexture(), title->atlas());
  EXPECT_GT(title->glyphsRendered(), 0);

  EXPECT_FALSE(bundle->LoadAsset("broken", AssetType::Font, &error));
  EXPECT_NE(error.find("not a TrueType or OpenType font"), std::string::npos) << error;
  EXPECT_EQ(lib.Find("broken"), nullptr);
}

TEST_F(FontTest, BadFontBytesAreRefusedWithAReason) {
  FontLibrary& lib = app->Get<FontLibrary>();
  std::string error;
  EXPECT_EQ(lib.Load("empty", MakeBytes(std::string()), &error), nullptr);
  EXPECT_NE(error.find("no data"), std::string::npos);
  // A TrueType header with nothing behind it.
  EXPECT_EQ(
      lib.Load("cut", MakeBytes(std::string("\x00\x01\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00", 12)), &error),
      nullptr);
  EXPECT_NE(error.find("not a font FreeType can read"), std::string::npos) << error;
  EXPECT_EQ(lib.Find("cut"), nullptr);
}

TEST_F(FontTest, LayoutWrapsAlignsAndReadsRichTextTags) {
  Font* font = app->Get<FontLibrary>().Default();
  ASSERT_NE(font, nullptr);
  TextSettings s;
  s.font = font;
  s.fontSize = 20;
  s.rect = Rect{-100, -50, 200, 100};
  VertexHelper vh;
  // Wrapping between words, and anywhere between Chinese characters but before "，".
  TextLayoutResult r = LayoutText("aaaa bbbb cccc dddd eeee ffff", s, vh);
  EXPECT_GE(r.lines, 2);
  EXPECT_LE(r.width, 200.01f);
  vh.Clear();
  r = LayoutText("<color=#ff0000>红</color><size=40>大</size><b>粗</b><bogus>", s, vh);
  EXPECT_EQ(r.characters, 3 + 7);  // "<bogus>" is shown as text
  EXPECT_EQ(vh.vertices()[0].color, Color32(255, 0, 0));
  EXPECT_EQ(vh.vertices()[4].color, Color32());
  float h0 = vh.vertices()[0].position.y - vh.vertices()[3].position.y;
  float h1 = vh.vertices()[4].position.y - vh.vertices()[7].position.y;
  EXPECT_GT(h1, h0 * 1.5f);  // the <size=40> glyph is about twice as tall
  // Lower-right alignment puts the last line's glyphs at the rectangle's bottom right.
  vh.Clear();
  s.alignment = TextAnchor::LowerRight;
  LayoutText("右下", s, vh);
  float right = -1e9f, bottom = 1e9f;
  for (const UIVertex& v : vh.vertices()) {
    right = std::max(right, v.position.x);
    bottom = std::min(bottom, v.position.y);
  }
  EXPECT_NEAR(right, 100, 3);
  EXPECT_GE(bottom, -50);
  EXPECT_LT(bottom, -40);
  // Malformed UTF-8 becomes U+FFFD, one character per bad byte.
  vh.Clear();
  r = LayoutText(std::string("a\xff\xfe"
                             "b"),
                 s, vh);
  EXPECT_EQ(r.characters, 4);
  // A byte that starts no sequence is bad alone, whatever follows it (0xF8 once read as the lead
  // of a three-byte form, giving U+8200).
  vh.Clear();
  r = LayoutText(std::string("\xf8\x88\x80\x80"), s, vh);
  EXPECT_EQ(r.characters, 4);
}

}  // namespace

namespace {

// Each bitmap form is read within its own row: a 4-pixel row of 2-bit samples is one byte, and a
// read as 8-bit samples would run three bytes past it.
TEST(GlyphCoverage, ReadsEveryBitmapFormWithinItsRow) {
  struct Case {
    unsigned char mode;
    std::vector<uint8_t> row;  // exactly the row's bytes
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {FT_PIXEL_MODE_MONO, {0b10100000}, {255, 0, 255, 0}},
      {FT_PIXEL_MODE_GRAY2, {0b11100100}, {255, 170, 85, 0}},
      {FT_PIXEL_MODE_GRAY4, {0xF0, 0x8C}, {255, 0, 136, 204}},
      {FT_PIXEL_MODE_GRAY, {0, 64, 128, 255}, {0, 64, 128, 255}},
      {FT_PIXEL_MODE_BGRA, {1, 2, 3, 40, 5, 6, 7, 250, 0, 0, 0, 0, 9, 9, 9, 128}, {40, 250, 0, 128}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> got;
    for (int col = 0; col < 4; ++col) got.push_back(GlyphCoverage(c.mode, c.row.data(), col));
    EXPECT_EQ(got, c.want) << "pixel mode " << int(c.mode);
  }
}

}  // namespace

namespace {

// The glyph atlas without any font file: bitmaps go into the texture's alpha at their places, a
// glyph is kept once, the texture grows keeping what it holds, and when it can grow no more the
// glyphs that do not fit are kept but not shown.
TEST(GlyphAtlas, PlacesGrowsAndFillsWithoutAFontFile) {
  auto bitmap = [](int w, int h, uint8_t value) {
    GlyphBitmap b;
    b.width = w;
    b.height = h;
    b.bearingX = 1;
    b.bearingY = h;
    b.advance = float(w + 1);
    b.coverage.assign(size_t(w) * h, value);
    return b;
  };
  auto alphaAt = [](const GlyphAtlas& atlas, int x, int y) {
    const Texture2D& t = *atlas.texture();
    return t.pixels()[(size_t(y) * t.width() + x) * 4 + 3];
  };
  GlyphAtlas atlas("test atlas", 8, 16);
  EXPECT_EQ(atlas.Find(U'a', 10), nullptr);

  GlyphBitmap a = bitmap(3, 3, 200);
  const Glyph& ga = atlas.Add(U'a', 10, &a);
  EXPECT_TRUE(ga.valid);
  EXPECT_EQ(ga.width, 3);
  EXPECT_EQ(ga.advance, 4.0f);
  EXPECT_EQ(alphaAt(atlas, ga.x, ga.y), 200);
  EXPECT_EQ(alphaAt(atlas, ga.x + 2, ga.y + 2), 200);
  EXPECT_EQ(alphaAt(atlas, ga.x + 3, ga.y), 0);  // the padding stays clear
  EXPECT_EQ(atlas.Find(U'a', 10), &ga);
  EXPECT_EQ(atlas.Find(U'a', 11), nullptr);  // another size is another glyph

  GlyphBitmap space;
  space.advance = 2;
  const Glyph& gs = atlas.Add(U' ', 10, &space);
  EXPECT_TRUE(gs.valid);  // draws nothing and takes no room
  const Glyph& missing = atlas.Add(U'x', 10, nullptr);
  EXPECT_FALSE(missing.valid);

  // A glyph wider than the texture grows it; what was there stays where it was.
  const int ax = ga.x, ay = ga.y;
  GlyphBitmap wide = bitmap(10, 4, 90);
  const Glyph& gw = atlas.Add(U'w', 10, &wide);
  EXPECT_TRUE(gw.valid);
  EXPECT_GT(atlas.generation(), 0u);
  EXPECT_EQ(atlas.texture()->width(), 16);
  EXPECT_EQ(alphaAt(atlas, ax, ay), 200);
  EXPECT_EQ(alphaAt(atlas, gw.x + 9, gw.y + 3), 90);

  // At its largest the texture holds no more: the glyph that does not fit, and every later one with
  // pixels, is kept invalid.
  GlyphBitmap big = bitmap(14, 14, 1);
  EXPECT_FALSE(atlas.Add(U'B', 10, &big).valid);
  EXPECT_TRUE(atlas.full());
  GlyphBitmap small = bitmap(1, 1, 1);
  EXPECT_FALSE(atlas.Add(U's', 10, &small).valid);
  EXPECT_EQ(atlas.texture()->width(), 16);
  EXPECT_EQ(atlas.texture()->height(), 16);
}

}  // namespace
