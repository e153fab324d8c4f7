/*
 * Runs images, sound and prefabs through their codecs and checks what comes back. Small helpers
 * make the input in memory: a gradient texture, a WAV byte string, a Vorbis stream, and a PNG with
 * a forged header. The tests decode those bytes and compare sizes, samples and pixels, then feed
 * damaged bytes and expect a failure with an error text. The last test reuses the sound helpers to
 * fill a bundle, loads its entries by name and builds objects in the app's scene, so it covers the
 * whole path from writer to scene.
 */
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "engine/assets/AudioClip.h"
#include "engine/assets/PrefabAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

class AssetsTest : public shoal::test::AppTest {};

// Pixels are packed with red in the top byte and alpha in the lowest. Red grows with x and green
// with y, so swapped axes or channels show up in a comparison. The integer division stops short of
// 255: at w = 37 the last column gets 36 * 255 / 37 = 248.
std::shared_ptr<Texture2D> Gradient(int w, int h) {
  auto t = std::make_shared<Texture2D>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->SetPixel(x, y, (uint32_t(x * 255 / w) << 24) | (uint32_t(y * 255 / h) << 16) | (0x80u << 8) | 0xffu);
  return t;
}

TEST_F(AssetsTest, PngRoundTripIsExact) {
  auto t = Gradient(37, 21);
  t->SetPixel(3, 4, 0x12345600);  // transparent pixel keeps its colour in PNG
  Bytes png = t->EncodeToPNG();
  ASSERT_TRUE(png);
  // Starting from 1x1 proves that LoadImage replaces the size as well as the pixels.
  Texture2D back(1, 1);
  std::string error;
  ASSERT_TRUE(back.LoadImage(png, &error)) << error;
  EXPECT_EQ(back.width(), 37);
  EXPECT_EQ(back.height(), 21);
  EXPECT_EQ(back.pixels(), t->pixels());
}

TEST_F(AssetsTest, JpegRoundTripIsClose) {
  auto t = Gradient(64, 48);
  Bytes jpg = t->EncodeToJPG(95);
  ASSERT_TRUE(jpg);
  // A JPEG stream opens with the byte 0xff. The cast matters because a signed char would read as
  // -1 and fail the comparison.
  EXPECT_EQ(static_cast<uint8_t>(jpg->data()[0]), 0xff);
  Texture2D back(1, 1);
  std::string error;
  ASSERT_TRUE(back.LoadImage(jpg, &error)) << error;
  ASSERT_EQ(back.width(), 64);
  ASSERT_EQ(back.height(), 48);
  // JPEG is lossy, so the test bounds the largest single difference instead of asking for
  // equality; an average could hide one badly wrong value.
  int worst = 0;
  for (size_t i = 0; i < t->pixels().size(); ++i)
    worst = std::max(worst, std::abs(int(t->pixels()[i]) - int(back.pixels()[i])));
  EXPECT_LE(worst, 12);
  EXPECT_EQ(back.GetPixel(10, 10) & 0xff, 0xffu) << "JPEG has no alpha: opaque";
  EXPECT_LT(t->EncodeToJPG(10)->size(), jpg->size()) << "quality matters";
}

// A PNG whose header claims a huge size (with a valid checksum), to be refused before allocating.
std::string HugePng(const std::string& png) {
  // The offsets follow the fixed PNG start: an 8-byte signature, a 4-byte chunk length, the chunk
  // type at 12, width at 16, height at 20 and the checksum at 29. The input must therefore hold at
  // least 33 bytes.
  std::string out = png;
  // PNG numbers are big-endian, so the highest byte goes first: 40000 is written as 00 00 9C 40.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (24 - 8 * i));
  };
  put32(16, 40000);  // IHDR width
  put32(20, 40000);  // IHDR height
  // The checksum covers the 4 type bytes and the 13 header bytes, 17 from offset 12, but not the
  // length. It must be computed after both sizes are patched, or the file could be refused as
  // damaged before its size is looked at.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + 12), 17);
  put32(29, uint32_t(crc));
  return out;
}

TEST_F(AssetsTest, BadImageBytesLeaveTheTextureAlone) {
  Bytes png = Gradient(8, 8)->EncodeToPNG();
  Bytes jpg = Gradient(8, 8)->EncodeToJPG();
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"text", "definitely not an image"},
      {"cut PNG", png->str().substr(0, png->size() / 2)},
      {"cut JPEG", jpg->str().substr(0, 40)},
      {"PNG signature only", png->str().substr(0, 8)},
      {"PNG claiming 40000x40000", HugePng(png->str())},
  };
  for (auto& [what, bytes] : cases) {
    // The odd size and the marked pixel are the evidence: a failed load must neither resize the
    // texture nor overwrite its contents.
    Texture2D t(2, 3);
    t.SetPixel(1, 1, 0xabcdef01);
    std::string error;
    EXPECT_FALSE(t.LoadImage(std::string_view(bytes), &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_EQ(t.width(), 2) << what;
    EXPECT_EQ(t.GetPixel(1, 1), 0xabcdef01u) << what;
    EXPECT_FALSE(DecodeTexture(bytes)) << what;
  }
  std::string error;
  // The message has to name the claimed size, which shows that the refusal came from the
  // dimensions and not from missing pixel data.
  EXPECT_FALSE(DecodeTexture(HugePng(png->str()), "huge", &error));
  EXPECT_NE(error.find("40000x40000"), std::string::npos) << error;
}

// Builds a RIFF file around `data`. `format` is the WAV format code: 1 for integer PCM, 3 for
// float, 2 for ADPCM. The values go into the header unchecked, so callers can also describe
// impossible files, such as one with zero channels.
std::string Wav(int format, int channels, int rate, int bits, const std::string& data,
                bool extensible = false) {
  // WAV numbers are little-endian: 8000 is 0x1F40, so u32 writes 40 1F 00 00.
  auto u16 = [](std::string& s, uint16_t v) { s.push_back(char(v & 0xff)), s.push_back(char(v >> 8)); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, uint16_t(v & 0xffff)), u16(s, uint16_t(v >> 16)); };
  std::string fmtChunk;
  u16(fmtChunk, extensible ? 0xFFFE : uint16_t(format));
  u16(fmtChunk, uint16_t(channels));
  u32(fmtChunk, uint32_t(rate));
  // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
  u32(fmtChunk, uint32_t(rate * channels * bits / 8));
  u16(fmtChunk, uint16_t(channels * bits / 8));
  u16(fmtChunk, uint16_t(bits));
  // The extensible form puts a marker in the format field and moves the real code to the start of
  // a 16-byte id. The 22 counts the bytes after it: 2 + 4 + 2 + 14. The chunk grows from 16 to 40
  // bytes.
  if (extensible) {
    u16(fmtChunk, 22);
    u16(fmtChunk, uint16_t(bits));
    u32(fmtChunk, 0);
    u16(fmtChunk, uint16_t(format));
    fmtChunk += std::string(14, '\0');
  }
  std::string body = "WAVE";
  // Standing before the format chunk, this one defeats a reader that expects the format at a fixed
  // offset.
  body += "LIST";
  u32(body, 4);
  body += "INFO";  // a chunk to skip
  body += "fmt ";
  u32(body, uint32_t(fmtChunk.size()));
  body += fmtChunk;
  body += "data";
  u32(body, uint32_t(data.size()));
  body += data;
  std::string out = "RIFF";
  u32(out, uint32_t(body.size()));
  return out + body;
}

TEST_F(AssetsTest, WavFormatsAndLength) {
  struct Case {
    const char* what;
    int format, channels, rate, bits;
    size_t frames;
    bool extensible;
  };
  const std::vector<Case> cases = {
      {"8-bit mono", 1, 1, 8000, 8, 8000, false},     {"16-bit stereo", 1, 2, 44100, 16, 22050, false},
      {"24-bit mono", 1, 1, 48000, 24, 12000, false}, {"32-bit stereo", 1, 2, 16000, 32, 4000, false},
      {"float mono", 3, 1, 22050, 32, 22050, false},  {"extensible 16-bit", 1, 2, 32000, 16, 8000, true},
  };
  for (auto& c : cases) {
    // Frames times frame size: 22050 stereo frames of 16 bits take 88200 bytes.
    std::string data(c.frames * c.channels * c.bits / 8, '\0');
    if (c.format == 1 && c.bits == 16) {  // a known first sample
      int16_t v = -1234;
      std::memcpy(data.data(), &v, 2);
    }
    std::string error;
    auto clip =
        DecodeAudioClip(Wav(c.format, c.channels, c.rate, c.bits, data, c.extensible), "clip", &error);
    ASSERT_TRUE(clip) << c.what << ": " << error;
    EXPECT_EQ(clip->channels(), c.channels) << c.what;
    EXPECT_EQ(clip->frequency(), c.rate) << c.what;
    EXPECT_EQ(clip->samples(), static_cast<int64_t>(c.frames)) << c.what;
    EXPECT_DOUBLE_EQ(clip->length(), double(c.frames) / c.rate) << c.what;
    if (c.format == 1 && c.bits == 16) {
      EXPECT_EQ(clip->pcm()[0], -1234) << c.what;
    }
  }
  // Float samples beyond the range are clipped; NaN, which has no integer value, is silence.
  const float odd[] = {std::nanf(""), 2.0f, -INFINITY, 0.5f};
  auto clip =
      DecodeAudioClip(Wav(3, 1, 8000, 32, std::string(reinterpret_cast<const char*>(odd), sizeof odd)));
  ASSERT_TRUE(clip);
  // Floats scale by 32767 and lose their fraction, so 0.5 becomes 16383. The scale is symmetric,
  // hence -32767 for negative infinity and not -32768.
  EXPECT_EQ(clip->pcm(), (std::vector<int16_t>{0, 32767, -32767, 16383}));
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"not RIFF", "hello world, not audio"},
      {"ADPCM", Wav(2, 1, 8000, 4, std::string(100, '\0'))},
      {"no channels", Wav(1, 0, 8000, 16, std::string(100, '\0'))},
      {"no data chunk", Wav(1, 1, 8000, 16, "").substr(0, 44 - 8)},
  };
  for (auto& [what, bytes] : bad) {
    std::string error;
    EXPECT_FALSE(DecodeAudioClip(bytes, "x", &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }
}

// Encodes `seconds` of a sine tone with libvorbisenc.
std::string EncodeOgg(int channels, int rate, double seconds) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.4f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::string out;
  // Pageout hands over a page when enough data has gathered; flush also forces out a partly filled
  // one.
  auto flush = [&](bool all) {
    ogg_page og;
    while (all ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.append(reinterpret_cast<char*>(og.header), og.header_len);
      out.append(reinterpret_cast<char*>(og.body), og.body_len);
    }
  };
  // The three header packets must come before the sound. Flushing them here makes the audio start
  // on a fresh page, as Vorbis in Ogg requires.
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  flush(true);
  long total = long(seconds * rate), done = 0;
  while (true) {
    // Half a second at 22050 Hz is 11025 frames: ten blocks of 1024, one of 785, then a pass with
    // n = 0 that ends the stream.
    long n = std::min<long>(1024, total - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = 0.5f * float(std::sin((done + i) * 440.0 * 6.2831853 / rate));
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
      // Writing zero samples marks the end. The loop below must still run once more to drain the
      // last packets, so the break comes after it.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) ogg_stream_packetin(&os, &op);
    }
    flush(false);
    if (n <= 0) break;
  }
  flush(true);
  // The block and encoder state go before the info they were set up from.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

TEST_F(AssetsTest, OggVorbisDecodes) {
  std::string ogg = EncodeOgg(2, 22050, 0.5);
  std::string error;
  auto clip = DecodeAudioClip(ogg, "tone", &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_EQ(clip->samples(), 11025);
  EXPECT_NEAR(clip->length(), 0.5, 1e-9);
  int peak = 0;
  for (int16_t s : clip->pcm()) peak = std::max(peak, std::abs(int(s)));
  // The sine peaks at half of full scale, about 16383; the lower bound leaves room for coding
  // loss.
  EXPECT_GT(peak, 12000) << "the tone survives";
  // Sixty bytes hold little more than the first header page, so the decoder cannot be set up.
  EXPECT_FALSE(DecodeAudioClip(ogg.substr(0, 60), "cut", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(AssetsTest, AudioAndTemplatesFromABundle) {
  BundleWriter w;
  ASSERT_TRUE(w.Add("tone.ogg", EncodeOgg(1, 8000, 0.25)));
  // 1600 bytes are 800 mono frames of 16 bits, or 0.1 s at 8000 Hz.
  ASSERT_TRUE(w.Add("beep.wav", Wav(1, 1, 8000, 16, std::string(1600, '\0'))));
  ASSERT_TRUE(w.Add("item.prefab",
                    std::string_view(R"({"objects": [{"name": "Item", "children": [{"name": "child"}]}]})")));
  // This is valid JSON with two root objects. It loads as an asset and fails at Instantiate,
  // whereas the cut JSON below already fails at LoadAsset.
  ASSERT_TRUE(w.Add("broken.prefab", std::string_view(R"({"objects": [{"name": "A"}, {"name": "B"}]})")));
  ASSERT_TRUE(w.Add("notjson.prefab", std::string_view("{")));
  auto bundle = AssetBundle::LoadFromMemory(w.Finish(), "fx.ab");
  ASSERT_TRUE(bundle);
  auto tone = bundle->LoadAsset<AudioClip>("tone", AssetType::AudioClip);
  ASSERT_TRUE(tone);
  EXPECT_NEAR(tone->length(), 0.25, 1e-9);
  EXPECT_NEAR(bundle->LoadAsset<AudioClip>("beep", AssetType::AudioClip)->length(), 0.1, 1e-9);

  auto parent = app->scene().CreateObject("Parent");
  auto item = bundle->LoadAsset<PrefabAsset>("item", AssetType::GameObject);
  ASSERT_TRUE(item);
  std::string error;
  SceneObject* made = item->Instantiate(parent->node(), &error);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(app->scene().Find("Parent/Item/child") != nullptr, true);
  EXPECT_TRUE(item->Instantiate(nullptr, &error)) << "a template builds again and again";

  auto broken = bundle->LoadAsset<PrefabAsset>("broken", AssetType::GameObject);
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->Instantiate(nullptr, &error));
  EXPECT_NE(error.find("broken.prefab"), std::string::npos) << error;
  EXPECT_FALSE(app->scene().Find("A")) << "nothing of a failed template stays";
  EXPECT_FALSE(bundle->LoadAsset("notjson", AssetType::GameObject, &error));
  EXPECT_NE(error.find("notjson"), std::string::npos) << error;

  // `item` still holds the object, so the call is valid, but its contents went with the bundle and
  // it must report that.
  bundle->Unload(true);
  EXPECT_FALSE(item->Instantiate(nullptr, &error));
  EXPECT_NE(error.find("unloaded"), std::string::npos) << error;
}

}  // namespace
