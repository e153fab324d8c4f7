#pragma once
// A sound source on a scene object: one clip, once or looping, at a volume; PlayOneShot plays a clip
// once at the source's volume times a scale. Each source holds one voice of the app's audio device,
// taken on first play and given back when the source is destroyed. Sound is not positioned: the
// listener hears every source alike.
#include <memory>

#include "engine/assets/AudioClip.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {

class ComponentRegistry;

class AudioSource final : public Component {
 public:
  AudioSource() = default;
  const char* TypeName() const override { return "AudioSource"; }
  bool WantsFrameCalls() const override { return m_DestroyWhenDone; }

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool playOnAwake = false;

  float volume() const { return m_Volume; }
  // 0..1; applies at once to what plays.
  void SetVolume(float volume);

  void Play();  // `clip` from its start, with `loop`
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
  void Stop();
  bool isPlaying() const;

  // Plays `clip` once on a new object "Point sound" at `position`, destroyed once the clip ends.
  static AudioSource* PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, const Vector3& position,
                                      float volume = 1);

  // The device voice, or -1 before the first play.
  int voice() const { return m_Voice; }

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void Start(const std::shared_ptr<AudioClip>& what, bool looping, float scale);
  float m_Volume = 1;
  float m_Scale = 1;  // the volume scale of what plays
  int m_Voice = -1;
  bool m_DestroyWhenDone = false;
};

// "AudioSource" with its fields (loop, playOnAwake, volume).
void RegisterAudioComponents(ComponentRegistry& registry);

}  // namespace engine
