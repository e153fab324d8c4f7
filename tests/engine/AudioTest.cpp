// The audio layer: SDL2_mixer through SDL's own `disk` driver (the mixed output read back from the
// file), the headless device, and audio sources on scene objects.
#include <gtest/gtest.h>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/null/NullAudioDevice.h"
#include "engine/audio/sdl/SdlAudioDevice.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"
#include "tests/support/AudioFixtures.h"

namespace shoal::test {
namespace {

std::shared_ptr<engine::AudioClip> Clip(double seconds, int16_t amplitude, int frequency = 44100,
                                        int channels = 2) {
  std::string error;
  auto clip = engine::DecodeAudioClip(SquareWav(seconds, amplitude, frequency, channels), "clip", &error);
  EXPECT_TRUE(clip) << error;
  return clip;
}

class AudioTest : public AppTest {};

TEST_F(AudioTest, DiskDriverMixesEachVoiceAtItsVolume) {
  auto out = tmp.path() / "mix.raw";
  std::string error;
  auto device = engine::SdlAudioDevice::Open({"disk", out.string()}, &error);
  ASSERT_TRUE(device) << error;
  EXPECT_EQ(device->driver(), "disk");
  EXPECT_EQ(device->frequency(), 44100);
  // One SDL audio per process.
  EXPECT_FALSE(engine::SdlAudioDevice::Open({"dummy", ""}, &error));
  EXPECT_EQ(error, "another audio device is open");

  // A mono clip is converted once to the mixer's stereo.
  auto loud = Clip(0.2, 20000, 44100, 1);
  int a = device->OpenVoice();
  int b = device->OpenVoice();
  EXPECT_NE(a, b);
  device->Play(a, loud, false, 0.5f);
  device->Play(b, nullptr, false, 1.0f);  // nothing to play: stays silent
  EXPECT_TRUE(device->IsPlaying(a));
  EXPECT_FALSE(device->IsPlaying(b));
  EXPECT_EQ(device->convertedCount(), 1u);
  ASSERT_TRUE(WaitForFileSize(out, 44100 * 4 / 2));  // half a second of output
  EXPECT_FALSE(device->IsPlaying(a));
  device.reset();

  MixStats m = Measure(ReadRawSamples(out));
  EXPECT_NEAR(m.peak, 10000, 200);                       // 20000 at half volume
  EXPECT_NEAR(m.loudFrames, 0.2 * 44100, 0.01 * 44100);  // the clip's length, once
  // Closed: the next device may open.
  EXPECT_TRUE(engine::SdlAudioDevice::Open({"dummy", ""}, &error)) << error;
}

TEST_F(AudioTest, LoopingVoicesGoOnUntilStopped) {
  auto out = tmp.path() / "loop.raw";
  std::string error;
  auto device = engine::SdlAudioDevice::Open({"disk", out.string()}, &error);
  ASSERT_TRUE(device) << error;
  int v = device->OpenVoice();
  device->Play(v, Clip(0.05, 8000), true, 1.0f);
  ASSERT_TRUE(WaitForFileSize(out, 44100 * 4 / 4));
  EXPECT_TRUE(device->IsPlaying(v));
  device->Stop(v);
  EXPECT_FALSE(device->IsPlaying(v));
  device.reset();
  MixStats m = Measure(ReadRawSamples(out));
  EXPECT_EQ(m.peak, 8000);
  EXPECT_GT(m.loudFrames, 44100 / 5u);  // far beyond one 0.05 s pass
}

TEST_F(AudioTest, SourcesPlayOnTheAppsDeviceAndOneShotEmittersEndThemselves) {
  auto* device = new engine::NullAudioDevice(*app);
  engine::Audio::Of(*app).SetDevice(std::unique_ptr<engine::AudioDevice>(device));
  engine::SceneObject* go = app->scene().CreateObject("speaker");
  auto* source = go->AddComponent<engine::AudioSource>();
  EXPECT_EQ(source->voice(), -1);
  source->clip = Clip(0.5, 1000);
  source->loop = true;
  source->SetVolume(0.5f);
  source->Play();
  ASSERT_GE(source->voice(), 0);
  EXPECT_TRUE(device->voice(source->voice())->loop);
  EXPECT_FLOAT_EQ(device->voice(source->voice())->volume, 0.5f);
  source->PlayOneShot(Clip(0.1, 1000), 0.5f);  // the source's volume times the scale
  EXPECT_FLOAT_EQ(device->voice(source->voice())->volume, 0.25f);
  source->SetVolume(1.0f);  // applies to what plays, scale kept
  EXPECT_FLOAT_EQ(device->voice(source->voice())->volume, 0.5f);
  go->SetActive(false);  // deactivating stops it
  EXPECT_FALSE(source->isPlaying());

  engine::AudioSource* shot = engine::AudioSource::PlayClipAtPoint(Clip(0.25, 1000), {1, 2, 3}, 0.8f);
  ASSERT_TRUE(shot);
  engine::Ref<engine::SceneObject> emitter = shot->gameObject();
  EXPECT_EQ(emitter->name(), "Point sound");
  EXPECT_EQ(emitter->node()->position(), engine::Vector3(1, 2, 3));
  EXPECT_TRUE(shot->isPlaying());
  EXPECT_FLOAT_EQ(device->voice(shot->voice())->volume, 0.8f);
  app->RunSeconds(0.1);
  EXPECT_TRUE(emitter);
  app->RunSeconds(0.3);
  EXPECT_FALSE(emitter);

  // Scene documents make sources by type name.
  engine::SceneObject* made = engine::SceneFormat::Instantiate(
      *app,
      R"({"objects": [{"name": "m", "components": [{"type": "AudioSource", "fields": {"loop": true, "volume": 0.25}}]}]})");
  auto* fromDoc = made->GetComponent<engine::AudioSource>();
  ASSERT_TRUE(fromDoc);
  EXPECT_TRUE(fromDoc->loop);
  EXPECT_FLOAT_EQ(fromDoc->volume(), 0.25f);
}

}  // namespace
}  // namespace shoal::test
