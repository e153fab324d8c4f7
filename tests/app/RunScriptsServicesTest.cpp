// `shoal run --scripts` with the script services: the scripts pool bullets (one handed out with a
// timed return), play music and an effect through SDL's `disk` driver, and the mixed output file is
// checked for sound; a notice page sends the scripts a message.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/bundle/BundleWriter.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace shoal::test {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string Bundle(const Files& entries) {
  engine::BundleWriter w;
  for (const auto& [name, data] : entries) EXPECT_TRUE(w.Add(name, data));
  engine::Bytes bytes = w.Finish();
  return bytes ? bytes->str() : std::string();
}

const char* kMain = R"(
local started, told = nil, false
function start()
  started = Time.time
  SceneObject.New("Sound"):AddComponent("SoundManager")
  local pool = PoolCache.Instance
  pool:PrepareGameObject("bullet/b1")
  local shot = pool:GetCacheByName("bullet/b1", 0.5)
  print("services pooled " .. #pool.Cache["bullet/b1"] .. " out " .. shot.name)
  LCC.PlayBGM("bgm")
  LCC.PlaySoundEff("hit")
  print("services music " .. SoundManager.Instance.backSoundKey)
  local notice = SceneObject.New("Notice"):AddComponent("WebView")
  notice:SetCallback(function(json) print("services page " .. json) end)
  notice:SetUrl(NOTICE_URL)
end
function update()
  -- Told once the timed return (0.5 s) is well past, however few frames a loaded machine gives.
  if not told and Time.time - started >= 0.8 then
    told = true
    print("services back " .. #PoolCache.Instance.Cache["bullet/b1"])
  end
end
)";

TEST(RunScriptsServicesTest, PoolsBulletsAndMixesMusicAndAnEffectIntoTheDiskDriversFile) {
  TempDir tmp;
  // The page navigates to a shoal:// message by itself (a refresh, so the headless view follows it too).
  WriteFile(
      tmp / "page/notice.html",
      R"(<meta http-equiv="refresh" content="0.2; url=shoal://notice?from=page&text=%E5%85%AC%E5%91%8A">)");
  std::string script = kMain;
  script.replace(script.find("NOTICE_URL"), 10, "\"file://" + (tmp / "page/notice.html").string() + "\"");
  WriteFile(tmp / "scripts/main.lua", script);
  WriteFile(tmp / "pkg/startup.scene.json",
            ReadFile(std::string(SHOAL_SOURCE_DIR) + "/demo/scene/startup.scene.json"));
  engine::ManifestWriter manifest;
  for (const char* b : {"bullet/b1.ab", "audio/bgm.ab", "audio/hit.ab"}) manifest.AddBundle(b);
  WriteFile(tmp / "pkg/datas/datas", manifest.ToBundle()->str());
  WriteFile(
      tmp / "pkg/datas/bullet/b1.ab",
      Bundle({{"Bullet.prefab", R"({"objects": [{"name": "Bullet", "children": [{"name": "Trail"}]}]})"}}));
  WriteFile(tmp / "pkg/datas/audio/bgm.ab", Bundle({{"bgm.wav", SquareWav(2.0, 4000)}}));
  WriteFile(tmp / "pkg/datas/audio/hit.ab", Bundle({{"hit.wav", SquareWav(0.3, 12000)}}));

  fs::path out = tmp / "mix.raw";
  ProcessResult r =
      RunProcess({SHOAL_EXE, "run", "--package", (tmp / "pkg").string(), "--data-dir",
                  (tmp / "data").string(), "--scripts", (tmp / "scripts").string(), "--seconds", "2.5",
                  "--press", "Canvas/Xieyi/OK@0.1", "--quiet-loading", "--audio-file", out.string()},
                 tmp.path());
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[run] sound through SDL's disk driver"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("services pooled 9 out bullet/b1"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("services music Audio/bgm"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("services back 10"), std::string::npos) << r.out << r.err;  // the timed return
  EXPECT_NE(r.out.find(R"(services page {"path":"notice","from":"page","text":"公告"})"), std::string::npos)
      << r.out << r.err;

  MixStats mix = Measure(ReadRawSamples(out));
  // Music at 0.5 (2000) throughout, the effect at 0.8 (9600) on top of it at first.
  EXPECT_GT(mix.loudFrames, 44100u / 2) << "the mix is silent";
  EXPECT_NEAR(mix.peak, 2000 + 9600, 300);
}

}  // namespace
}  // namespace shoal::test
