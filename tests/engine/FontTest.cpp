// Fonts: the system's Chinese font, fonts from bundles named by texts, and bad font data.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "engine/assets/FontAsset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/io/Bytes.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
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
