// Sound and vibration: SoundManager over real clip bundles (on the device, or downloaded from a
// loopback content server), the headless audio device for voice states and SDL's `disk` driver for
// what is actually mixed; VibrateManager over the real preferences and the desktop host.
#include "scriptapi/SoundManager.h"

#include <gtest/gtest.h>

#include "core/AppConstants.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/null/NullAudioDevice.h"
#include "engine/audio/sdl/SdlAudioDevice.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "scriptapi/LCC.h"
#include "startup/ScriptBindings_lua.h"
#include "startup/ShellComponents.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LuaFixture.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

class SoundManagerTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // The arguments are seconds and amplitude. Each clip has its own length and loudness, so a
    // recorded mix shows which clip was heard and for how long.
    PutBundle("audio/bgm.ab", {{"bgm.wav", SquareWav(0.5, 4000)}});
    PutBundle("audio/hit.ab", {{"hit.wav", SquareWav(0.2, 10000)}});
    PutBundle("audio/guide.ab", {{"guide.wav", SquareWav(0.3, 6000)}});
  }
  // A fresh null device (or `device`), then the manager on an object of its own.
  SoundManager* Make(std::unique_ptr<engine::AudioDevice> device = nullptr) {
    // `nullDevice` only observes; the device itself is handed to Audio below. When a test passes
    // its own device the pointer stays null, so Voice must not be used there with a live source.
    if (!device) {
      nullDevice = new engine::NullAudioDevice(*app);
      device.reset(nullDevice);
    }
    // The device is in place before the manager exists, so the sources the manager makes play on
    // it.
    engine::Audio::Of(*app).SetDevice(std::move(device));
    return app->scene().CreateObject("Sound")->AddComponent<SoundManager>();
  }
  // Returns what the null device recorded for a source. A null source or one without a voice gives
  // a blank record, so a missing sound shows up as a failed expectation and not as a crash.
  const engine::NullAudioDevice::Voice& Voice(const engine::Ref<engine::AudioSource>& source) {
    static engine::NullAudioDevice::Voice none;
    const auto* v = source ? nullDevice->voice(source->voice()) : nullptr;
    return v ? *v : none;
  }
  // The on-demand bundle `name` on the loopback server, known to the manifest but not on the device.
  void OnServer(const std::string& name, const std::string& bytesOfWav, bool stall) {
    engine::Bytes bytes = Bundle({{"clip.wav", bytesOfWav}});
    std::string path = ServerPath(name);
    server.Put(path, Str(bytes));
    // A stalled path holds back its answer until Release, which lets a test act while the download
    // is still pending.
    if (stall) server.Stall(path);
    auto& check = CheckResource::statics();
    check.currentPath = server.url();
    check.rcode = "1";
    PutMemory(name, nullptr);
  }
  LoopbackHttpServer server;
  engine::NullAudioDevice* nullDevice = nullptr;
};

TEST_F(SoundManagerTest, FirstStartStoresTheDefaultVolumesAndLaterStartsReadThem) {
  engine::Preferences& prefs = engine::Preferences::Current();
  // The test is only meaningful with empty preferences; a stored value would hide whether the
  // defaults are written.
  ASSERT_FALSE(prefs.HasKey("MusicVolmue"));
  SoundManager* m = Make();
  EXPECT_EQ(SoundManager::Instance(), m);
  EXPECT_FLOAT_EQ(prefs.GetFloat("MusicVolmue"), 0.5f);
  EXPECT_FLOAT_EQ(prefs.GetFloat("EffectVolmue"), 0.8f);
  EXPECT_FLOAT_EQ(m->musicVolume, 0.5f);
  EXPECT_FLOAT_EQ(m->effectVolume, 0.8f);
  ASSERT_TRUE(m->audio);
  EXPECT_FLOAT_EQ(m->audio->volume(), 0.5f);

  m->SetMusicVomlue(0.25f);
  m->PlaySoundEff("hit");
  // The "hit" source already exists at the default 0.8, so this checks that a change reaches
  // existing sources and not just later ones.
  m->SetEffectVolume(0.5f);  // every effect source follows
  EXPECT_FLOAT_EQ(m->audios.at("Audio/hit")->volume(), 0.5f);
  // The next manager (the next start) reads what was stored.
  app->scene().DestroyImmediate(m->gameObject());
  // The stored 0.25 and 0.5 differ from the defaults 0.5 and 0.8, so the new manager can only have
  // them from the preferences.
  SoundManager* next = app->scene().CreateObject("Sound2")->AddComponent<SoundManager>();
  EXPECT_FLOAT_EQ(next->musicVolume, 0.25f);
  EXPECT_FLOAT_EQ(next->effectVolume, 0.5f);
}

TEST_F(SoundManagerTest, MusicLoopsAndTheSameNameAgainChangesNothing) {
  SoundManager* m = Make();
  m->PlayBackSound("bgm");  // on the device: loaded and played at once
  EXPECT_EQ(m->backSoundKey, "Audio/bgm");
  ASSERT_TRUE(m->ClipMap.count("Audio/bgm"));
  EXPECT_TRUE(m->audio->isPlaying());
  EXPECT_TRUE(Voice(m->audio).loop);
  EXPECT_EQ(Voice(m->audio).plays, 1);
  EXPECT_FLOAT_EQ(Voice(m->audio).volume, 0.5f);

  // The request is compared with the current music name, not with whether it is still sounding, so
  // asking for "bgm" again does not restart it.
  m->audio->Stop();  // stopped by other means
  m->PlayBackSound("bgm");
  EXPECT_FALSE(m->audio->isPlaying());
  EXPECT_EQ(Voice(m->audio).plays, 1);
  m->PlayBackSound("guide");
  m->PlayBackSound("bgm");  // known now: from ClipMap
  // Three starts on the one music source: "bgm", "guide" and "bgm" again. The ignored request
  // above is not among them.
  EXPECT_EQ(Voice(m->audio).plays, 3);
  EXPECT_EQ(Voice(m->audio).clip, m->ClipMap.at("Audio/bgm"));
}

TEST_F(SoundManagerTest, EffectsPlayOnTheirOwnSourcesAndAReplayCutsTheLastOneShort) {
  SoundManager* m = Make();
  m->PlaySoundEff("hit");
  m->PlaySoundEff("guide");
  ASSERT_EQ(m->audios.size(), 2u);
  engine::Ref<engine::AudioSource> hit = m->audios.at("Audio/hit");
  EXPECT_NE(hit->voice(), m->audios.at("Audio/guide")->voice());
  EXPECT_EQ(Voice(hit).plays, 1);
  EXPECT_FALSE(Voice(hit).loop);
  EXPECT_FLOAT_EQ(Voice(hit).volume, 0.8f);  // source volume 1 times effectVolume
  m->PlaySoundEff("hit");
  // The count rises on the same voice, so a replay restarts the existing source instead of laying
  // a second one over it.
  EXPECT_EQ(Voice(hit).plays, 2);
  // Keys stand in order of first play, and the replay of "hit" adds no duplicate.
  EXPECT_EQ(m->audioKeys, (std::vector<std::string>{"Audio/hit", "Audio/guide"}));

  m->StopSoundEffect("hit");
  EXPECT_FALSE(hit->isPlaying());
  EXPECT_FALSE(m->audioStatus.at("Audio/hit"));
  // "hit" was stopped by name, while this call has to reach "guide" without being given its name.
  m->ClearSoundEff();
  EXPECT_FALSE(m->audios.at("Audio/guide")->isPlaying());
  EXPECT_FALSE(m->audioStatus.at("Audio/guide"));

  // The guide voice: a source of its own, once, at effectVolume.
  m->PlayGuideSound("guide");
  ASSERT_TRUE(m->guideaudio);
  EXPECT_TRUE(m->guideaudio->isPlaying());
  EXPECT_FLOAT_EQ(Voice(m->guideaudio).volume, 0.8f);
}

TEST_F(SoundManagerTest, AnEffectNotOnTheDeviceIsDownloadedOnceAndPlayedWhenItArrives) {
  OnServer("audio/shot.ab", SquareWav(0.2, 3000), /*stall=*/true);
  SoundManager* m = Make();
  m->PlaySoundEff("shot");
  // Asked twice while the clip is missing: both requests must share one task, one download and, in
  // the end, one play.
  m->PlaySoundEff("shot");
  ASSERT_TRUE(Frames([&] { return server.RequestCount(ServerPath("audio/shot.ab")) == 1; }));
  // One more frame after the first request arrived gives a mistaken second task the chance to show
  // up.
  app->Step();
  EXPECT_EQ(m->tasks.size(), 1u);
  EXPECT_FALSE(m->ClipMap.count("Audio/shot"));
  EXPECT_FALSE(m->audios.count("Audio/shot"));  // nothing played before it arrives
  server.Release(ServerPath("audio/shot.ab"));
  ASSERT_TRUE(Frames([&] { return m->ClipMap.count("Audio/shot") > 0; }));
  // A single play although the effect was requested twice before it arrived.
  EXPECT_EQ(Voice(m->audios.at("Audio/shot")).plays, 1);
  EXPECT_EQ(server.RequestCount(ServerPath("audio/shot.ab")), 1u);
  EXPECT_TRUE(m->ClipMap.at("Audio/shot"));
}

// Stopping a pending effect must not cancel the load, only the sound. The mix is written to a
// file, so silence is checked on the actual samples and not just on the state of the source.
TEST_F(SoundManagerTest, APendingEffectStoppedBeforeItArrivesIsLoadedKeptAndSilent) {
  auto out = tmp.path() / "mix.raw";
  std::string error;
  auto device = engine::SdlAudioDevice::Open({"disk", out.string()}, &error);
  ASSERT_TRUE(device) << error;
  OnServer("audio/shot.ab", SquareWav(0.3, 30000), /*stall=*/true);
  SoundManager* m = Make(std::move(device));
  m->PlaySoundEff("shot");
  // The clip has not arrived, so there is nothing to stop yet; the manager has to remember the
  // request until the download ends.
  m->StopSoundEffect("shot");
  // Gives the recording a known signal; without it an empty file would look like a correctly
  // silent "shot".
  m->PlaySoundEff("hit");  // on the device: mixed at once, at effectVolume 0.8
  server.Release(ServerPath("audio/shot.ab"));
  ASSERT_TRUE(Frames([&] { return m->ClipMap.count("Audio/shot") > 0; }));
  EXPECT_TRUE(m->ClipMap.at("Audio/shot"));
  EXPECT_FALSE(m->audios.at("Audio/shot")->isPlaying());
  // At 44100 frames per second and 4 bytes per frame, 6/10 of a second is 105840 bytes. That
  // outlasts both "hit" (0.2 s) and "shot" (0.3 s), so a wrongly started "shot" would be in the
  // file.
  ASSERT_TRUE(WaitForFileSize(out, 44100 * 4 * 6 / 10));
  engine::Audio::Of(*app).SetDevice(nullptr);  // closes the mixer, the file is complete

  MixStats mix = Measure(ReadRawSamples(out));
  // 10000 * 0.8 = 8000, while "shot" at the same volume would reach 30000 * 0.8 = 24000, far
  // outside the tolerance.
  EXPECT_NEAR(mix.peak, 8000, 80);                         // "hit" (10000) at 0.8, never "shot"
  // 0.2 seconds are 8820 loud frames, give or take 441; a second play of "hit" would double that.
  EXPECT_NEAR(mix.loudFrames, 0.2 * 44100, 0.01 * 44100);  // "hit" once
}

TEST_F(SoundManagerTest, PlaySoundUsesAKnownClipAtTheMainCameraOnATemporaryEmitter) {
  SoundManager* m = Make();
  // Loads the clip and files it under "Audio/hit"; PlaySound below looks up its argument exactly
  // as given, so the short name finds nothing.
  m->PlaySoundEff("hit");
  m->PlaySound("hit");  // effects are known under "Audio/" + name
  EXPECT_FALSE(engine::SceneObject::Find("Point sound"));
  m->PlaySound("Audio/hit");  // no main camera yet
  EXPECT_FALSE(engine::SceneObject::Find("Point sound"));

  engine::SceneObject* cam = app->scene().CreateObject("Main Camera");
  cam->tag = "MainCamera";
  cam->node()->SetPosition({0, 1, -10});
  cam->AddComponent<engine::Camera>();
  m->PlaySound("Audio/hit");
  // Held as a Ref, which turns null when the object is destroyed; the check after the clip's end
  // relies on that.
  engine::Ref<engine::SceneObject> emitter = engine::SceneObject::Find("Point sound");
  ASSERT_TRUE(emitter);
  EXPECT_EQ(emitter->node()->position(), engine::Vector3(0, 1, -10));
  auto* source = emitter->GetComponent<engine::AudioSource>();
  EXPECT_FLOAT_EQ(nullDevice->voice(source->voice())->volume, 0.8f);
  EXPECT_FALSE(nullDevice->voice(source->voice())->loop);
  // The clip lasts 0.2 seconds, so 0.3 is enough for it to end and for the emitter to be removed.
  app->RunSeconds(0.3);
  EXPECT_FALSE(emitter);                // gone once the clip ended
  // Still just "Audio/hit": the failed request for "hit" did not start a load either.
  EXPECT_TRUE(m->ClipMap.size() == 1);  // nothing was loaded
}

TEST_F(SoundManagerTest, TheVibrationSwitchIsReadOnlyWhenAskedAndVibrationReachesTheHost) {
  // Ownership passes to the application on the next line; the plain pointer is kept to read the
  // recorded calls.
  auto* host = new engine::DesktopHost(*app);
  engine::AndroidHost::Install(*app, std::unique_ptr<engine::AndroidHost>(host));
  engine::Preferences::Current().SetInt("VibrateSwitch", 1);
  auto* v = engine::SceneObject::Find("GameManager")->AddComponent<VibrateManager>();
  EXPECT_FALSE(v->isAllowVibrate);
  LCC::StartVibrate();  // the stored switch has not been read
  EXPECT_TRUE(host->calls().empty());
  // More than a getter: it reads the stored switch into the manager, and only after that does
  // StartVibrate have an effect.
  EXPECT_TRUE(LCC::GetVibrateSwitch());
  LCC::StartVibrate();
  // Exactly one call, so the first StartVibrate was dropped and not merely delayed.
  ASSERT_EQ(host->CalledMethods(), std::vector<std::string>{"Vibrate"});
  EXPECT_TRUE(log->Contains("DesktopHost: the device vibrates"));
  LCC::SetVibrateSwitch(false);
  // The fallback of -1 tells a stored "off" (0) from a key that was never written.
  EXPECT_EQ(engine::Preferences::Current().GetInt("VibrateSwitch", -1), 0);
  LCC::StartVibrate();
  EXPECT_EQ(host->calls().size(), 1u);
}

// Without its manager an operation throws instead of silently doing nothing. Once a SoundManager
// exists, the same calls are passed on to it, as its fields show.
TEST_F(SoundManagerTest, ScriptApiOperationsNeedTheirManagers) {
  EXPECT_THROW(LCC::PlayBGM("bgm"), std::runtime_error);
  EXPECT_THROW(LCC::GetVibrateSwitch(), std::runtime_error);
  SoundManager* m = Make();
  LCC::PlayBGM("bgm");
  LCC::PlaySoundEff("hit");
  LCC::SetMusicVolume(0.1f);
  LCC::SetEffectVolume(0.2f);
  EXPECT_EQ(m->backSoundKey, "Audio/bgm");
  EXPECT_FLOAT_EQ(m->audio->volume(), 0.1f);
  EXPECT_FLOAT_EQ(m->audios.at("Audio/hit")->volume(), 0.2f);
  LCC::ClearSoundEff();
  EXPECT_FALSE(m->audioStatus.at("Audio/hit"));
}

// Runs scripts on the sound fixture, with its clip bundles in place. The component types are
// registered because AddComponent finds them by name in the registry.
class SoundManagerLuaTest : public BasicLuaTest<SoundManagerTest> {
 protected:
  void Bind(lua::LuaEnv& e) override {
    RegisterShellComponents(app->Get<engine::ComponentRegistry>());
    BindShellForScripts(e);
  }
};

TEST_F(SoundManagerLuaTest, ScriptsMakeTheManagerAndDriveItThroughLCC) {
  // Run returns the error text of a script, or an empty string on success, so the failure without
  // a manager is read from its result.
  EXPECT_NE(Run("LCC.PlayBGM('bgm')").find("there is no SoundManager"), std::string::npos);
  // The manager comes from the script itself, not from Make. Volume 0.5 can be compared exactly,
  // but 0.3 has no exact float form and differs from the script's double, hence the tolerance of
  // 1e-6.
  EXPECT_EQ(Run(R"(
    SceneObject.New("Sound"):AddComponent("SoundManager")
    local m = SoundManager.Instance
    assert(m == SoundManager.GetInstance())
    LCC.PlayBGM("bgm")
    LCC.PlaySoundEff("hit")
    assert(m.backSoundKey == "Audio/bgm" and m.audio.isPlaying and m.audio.clip.length == 0.5)
    assert(m.musicVolume == 0.5 and m.audio.volume == 0.5)
    local hit = m.audios["Audio/hit"]
    assert(hit.isPlaying and m.audioStatus["Audio/hit"] == true)
    LCC.StopSoundEffect("hit")
    assert(not hit.isPlaying and m.audioStatus["Audio/hit"] == false)
    LCC.SetEffectVolume(0.3)
    assert(math.abs(hit.volume - 0.3) < 1e-6)
    SceneObject.Find("GameManager"):AddComponent("VibrateManager")
    LCC.SetVibrateSwitch(true)
    assert(LCC.GetVibrateSwitch())
  )"),
            "");
}

}  // namespace
}  // namespace shoal::test
