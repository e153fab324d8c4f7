#pragma once
// Sound and vibration for the scripts. SoundManager plays the background music (one looping source),
// sound effects (one source per effect, so different effects overlap and a replay cuts the previous
// one short) and a guide voice; it loads clips through the resource layer, downloading clip bundles
// that are not on the device yet, and keeps the volumes in the preferences ("MusicVolmue" 0.5,
// "EffectVolmue" 0.8, spelled so). VibrateManager keeps the vibration switch ("VibrateSwitch") and
// vibrates the device through the host.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace shoal {

class SoundManager final : public engine::Component {
 public:
  const char* TypeName() const override { return "SoundManager"; }
  bool WantsFrameCalls() const override { return false; }

  // The manager, set when one is created (the scene's or a script's); null before.
  static SoundManager* Instance();
  static SoundManager* GetInstance() { return Instance(); }

  engine::Ref<engine::AudioSource> audio;                          // the music, looping
  engine::Ref<engine::AudioSource> guideaudio;                     // the guide voice, made on first use
  std::map<std::string, engine::Ref<engine::AudioSource>> audios;  // one source per effect key
  std::string backSoundKey;
  float musicVolume = 1;
  float effectVolume = 1;
  std::map<std::string, bool> audioStatus;  // whether each effect is wanted
  std::vector<std::string> audioKeys;       // every effect key requested, in order of first request
  std::map<std::string, std::shared_ptr<engine::AudioClip>> ClipMap;
  std::map<std::string, bool> tasks;  // effect keys whose clip load has started

  void Awake() override;

  // Music in a loop; the same name again changes nothing.
  void PlayBackSound(const std::string& assetName);
  // A clip already in ClipMap under `assetName` exactly, once at the main camera, on a temporary
  // emitter; nothing is loaded.
  void PlaySound(const std::string& assetName);
  void PlayGuideSound(const std::string& assetName);
  void PlaySoundEff(const std::string& assetName);
  void StopSoundEffect(const std::string& assetName);
  void ClearSoundEff();
  float GetMusicVomlue();
  float GetEffectVolmue();
  void SetMusicVomlue(float value);
  void SetEffectVolume(float value);

  using ClipCallback = std::function<void(const std::shared_ptr<engine::AudioClip>&)>;
  // The clip at once when its bundle is on the device, else after the download (the callback then
  // gets what the loader hands over, which may be none: completions load the clip by name).
  void LoadAudioAsync(const std::string& name, ClipCallback callback);

 private:
  engine::AudioSource* EffectSource(const std::string& key);
  static std::shared_ptr<engine::AudioClip> LoadClip(const std::string& key);
};

class VibrateManager final : public engine::Component {
 public:
  const char* TypeName() const override { return "VibrateManager"; }
  bool WantsFrameCalls() const override { return false; }

  bool isAllowVibrate = false;

  // The device vibrates once when allowed.
  void StartVibrate();
  // The stored switch when there is one (it becomes isAllowVibrate), else isAllowVibrate.
  bool GetVibrateSwitch();
  void SetVibrateSwitch(bool value);
};

}  // namespace shoal
