/*
 * Turns a component's play calls into calls on the app's audio device. Play and PlayOneShot both
 * end in Start, which opens a voice on first use and keeps it in m_Voice; while that is -1, the
 * other methods leave the device alone. One voice serves both, so a one-shot replaces the clip
 * that was playing.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioDevice.h"
#include "engine/core/App.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"

namespace engine {

void AudioSource::SetVolume(float volume) {
  m_Volume = std::clamp(volume, 0.0f, 1.0f);
  if (m_Voice >= 0) Audio::Of(app()).device().SetVolume(m_Voice, m_Volume * m_Scale);
}

void AudioSource::Start(const std::shared_ptr<AudioClip>& what, bool looping, float scale) {
  AudioDevice& device = Audio::Of(app()).device();
  if (m_Voice < 0) m_Voice = device.OpenVoice();
  m_Scale = std::max(0.0f, scale);
  // The scale can lift the product above 1: volume 0.8 with scale 2 gives 1.6, sent as 1.
  device.Play(m_Voice, what, looping, std::clamp(m_Volume * m_Scale, 0.0f, 1.0f));
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) return;
  Start(clip, loop, 1);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!isActiveAndEnabled() || !oneShot) return;
  Start(oneShot, false, volumeScale);
}

void AudioSource::Stop() {
  if (m_Voice >= 0) Audio::Of(app()).device().Stop(m_Voice);
}

bool AudioSource::isPlaying() const {
  return m_Voice >= 0 && Audio::Of(app()).device().IsPlaying(m_Voice);
}

AudioSource* AudioSource::PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, const Vector3& position,
                                          float volume) {
  if (!clip) return nullptr;
  App* app = App::Current();
  if (!app) return nullptr;
  SceneObject* go = app->scene().CreateObject("Point sound");
  go->node()->SetPosition(position);
  auto* source = go->AddComponent<AudioSource>();
  // WantsFrameCalls returns this flag, so it is set before the source is registered for frame
  // calls.
  source->m_DestroyWhenDone = true;
  app->scene().RegisterComponent(source);  // now on the frame list, to end itself
  source->clip = clip;
  source->SetVolume(volume);
  source->Play();
  return source;
}

void AudioSource::Awake() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroy() {
  if (m_Voice >= 0) Audio::Of(app()).device().CloseVoice(m_Voice);
  // Back to -1, so a later call cannot reach a voice the device may have handed to another source.
  m_Voice = -1;
}

void AudioSource::Update() {
  // A stopped voice counts as ended too, since isPlaying only asks the device.
  if (m_DestroyWhenDone && !isPlaying()) app().scene().Destroy(gameObject());
}

void RegisterAudioComponents(ComponentRegistry& registry) {
  registry.Register<AudioSource>("AudioSource")
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Property<AudioSource, float>(
          "volume", [](const AudioSource& s) { return s.volume(); },
          [](AudioSource& s, float v) { s.SetVolume(v); });
}

}  // namespace engine
