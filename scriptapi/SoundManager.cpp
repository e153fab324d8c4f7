/*
 * Plays music, sound effects and a guide voice through audio sources, and vibrates the device
 * behind a stored switch. A music or effect request turns its name into a key and plays at once
 * when ClipMap has the clip; otherwise the clip is loaded, after a download if its bundle is not
 * on the device, and a completion plays and caches it. Completions may run long after the request,
 * so they check that the manager still exists and, for effects, that the sound is still wanted.
 * The setters write volumes and the switch to the preferences.
 */
#include "scriptapi/SoundManager.h"

#include <any>

#include "core/AppFacade.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/Strings.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneObject.h"
#include "hotupdate/CheckResource.h"
#include "resources/ResourceManager.h"

namespace shoal {

namespace {

// Settings are stored under exactly these spellings. With another spelling HasKey would miss a
// saved volume, and the default would be written in its place.
constexpr const char* kMusicVolume = "MusicVolmue";
constexpr const char* kEffectVolume = "EffectVolmue";
constexpr const char* kVibrateSwitch = "VibrateSwitch";

// Held as a Ref, so Instance gives null once the manager has been destroyed.
struct SoundStatics {
  engine::Ref<SoundManager> instance;
};

// The result is both the asset name to load and the index into ClipMap, audios, audioStatus and
// tasks: "click" becomes "Audio/click".
std::string Key(const std::string& assetName) {
  return "Audio/" + assetName;
}

}  // namespace

SoundManager* SoundManager::Instance() {
  return engine::CurrentState<SoundStatics>("SoundManager::Instance").instance.get();
}

void SoundManager::Awake() {
  // The latest manager to wake replaces an earlier one as the instance.
  app().Get<SoundStatics>().instance = this;
  audio = GetComponent<engine::AudioSource>();
  if (!audio) audio = gameObject()->AddComponent<engine::AudioSource>();
  // With nothing stored yet, the two getters store and return the defaults, 0.5 for music and 0.8
  // for effects.
  musicVolume = GetMusicVomlue();
  effectVolume = GetEffectVolmue();
  audio->SetVolume(musicVolume);
}

std::shared_ptr<engine::AudioClip> SoundManager::LoadClip(const std::string& key) {
  ResourceManager* rm = LuaHelper::GetResManager();
  if (!rm) return nullptr;
  return rm->LoadAsset<engine::AudioClip>(key, {}, ResourceType::AudioClip, AssetCache::ShortTime,
                                          LoadSource::Auto);
}

void SoundManager::LoadAudioAsync(const std::string& name, ClipCallback callback) {
  auto& table = CheckResource::LocalFileData();
  // The table is searched by lower-case bundle name, so "Audio/Click" is looked up as
  // "audio/click.ab"; an entry whose value is false counts as not on the device. On a hit the
  // callback runs before this method returns.
  auto it = table.find(engine::AsciiLower(name) + ".ab");
  if (it != table.end() && it->second) {
    if (callback) callback(LoadClip(name));
    return;
  }
  ResourceManager* rm = LuaHelper::GetResManager();
  if (!rm) {
    if (callback) callback(nullptr);
    return;
  }
  ResourceManager::AnyCallback completion = [callback](const std::any& value) {
    std::shared_ptr<engine::AudioClip> clip;
    // The pointer form of any_cast yields null for any other content type instead of throwing, so
    // the callback then gets an empty clip.
    if (auto* p = std::any_cast<std::shared_ptr<engine::AudioClip>>(&value)) clip = *p;
    if (callback) callback(clip);
  };
  rm->LoadAssetAsync(name, {}, ResourceType::AudioClip, std::move(completion), 0, AssetCache::ShortTime,
                     LoadSource::Server, LoadPriority::Normal);
}

void SoundManager::PlayBackSound(const std::string& assetName) {
  std::string key = Key(assetName);
  if (key == backSoundKey) return;
  if (auto it = ClipMap.find(key); it != ClipMap.end()) {
    if (engine::AudioSource* music = audio.get()) {
      music->loop = true;
      music->clip = it->second;
      music->Play();
    }
    backSoundKey = key;
    return;
  }
  // The completion holds a Ref, not a bare this, because the download can finish after the manager
  // was destroyed; it then does nothing.
  engine::Ref<SoundManager> self(this);
  LoadAudioAsync(key, [self, key](const std::shared_ptr<engine::AudioClip>&) {
    SoundManager* m = self.get();
    if (!m) return;
    std::shared_ptr<engine::AudioClip> clip = LoadClip(key);
    if (engine::AudioSource* music = m->audio.get()) {
      music->loop = true;
      music->clip = clip;
      music->Play();
    }
    // try_emplace leaves a clip already cached under the key in place. backSoundKey changes only
    // now, so during a download it still names the previous track.
    m->ClipMap.try_emplace(key, clip);
    m->backSoundKey = key;
  });
}

void SoundManager::PlaySound(const std::string& assetName) {
  // The name is used without the "Audio/" prefix, so a clip cached by PlaySoundEff("click") is
  // found here as "Audio/click".
  auto it = ClipMap.find(assetName);
  if (it == ClipMap.end()) return;
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  engine::AudioSource::PlayClipAtPoint(it->second, camera->node()->position(), effectVolume);
}

void SoundManager::PlayGuideSound(const std::string& assetName) {
  std::string key = Key(assetName);
  if (!guideaudio) guideaudio = gameObject()->AddComponent<engine::AudioSource>();
  std::shared_ptr<engine::AudioClip> clip = LoadClip(key);
  guideaudio->Stop();
  guideaudio->PlayOneShot(clip, effectVolume);
}

engine::AudioSource* SoundManager::EffectSource(const std::string& key) {
  // Indexing makes an empty slot for a new key, and the reference lets the new source be stored in
  // it. A source that was destroyed is replaced the same way.
  engine::Ref<engine::AudioSource>& source = audios[key];
  if (!source) source = gameObject()->AddComponent<engine::AudioSource>();
  return source.get();
}

void SoundManager::PlaySoundEff(const std::string& assetName) {
  std::string key = Key(assetName);
  audioStatus[key] = true;
  if (std::find(audioKeys.begin(), audioKeys.end(), key) == audioKeys.end()) audioKeys.push_back(key);
  if (auto it = ClipMap.find(key); it != ClipMap.end()) {
    engine::AudioSource* source = EffectSource(key);
    source->Stop();
    source->PlayOneShot(it->second, effectVolume);
    return;
  }
  // While a load is pending, a repeat only renews the wanted mark: play, stop, play during one
  // download starts one load and plays the effect once when it arrives.
  if (tasks.count(key)) return;
  tasks[key] = true;
  engine::Ref<SoundManager> self(this);
  LoadAudioAsync(key, [self, key](const std::shared_ptr<engine::AudioClip>&) {
    SoundManager* m = self.get();
    if (!m) return;
    engine::AudioSource* source = m->EffectSource(key);
    std::shared_ptr<engine::AudioClip> clip = LoadClip(key);
    source->Stop();
    // A stop during the load clears the mark. The clip is then cached without being played, and
    // the next request takes it from ClipMap.
    if (m->audioStatus[key]) source->PlayOneShot(clip, m->effectVolume);
    m->ClipMap[key] = clip;
  });
}

void SoundManager::StopSoundEffect(const std::string& assetName) {
  std::string key = Key(assetName);
  if (auto it = audioStatus.find(key); it != audioStatus.end()) it->second = false;
  if (auto it = audios.find(key); it != audios.end())
    if (engine::AudioSource* source = it->second.get()) source->Stop();
}

void SoundManager::ClearSoundEff() {
  for (auto& [key, source] : audios)
    if (source) source->Stop();
  // Clearing the marks also silences effects that are still loading and have no source to stop
  // yet.
  for (const std::string& key : audioKeys) audioStatus[key] = false;
}

float SoundManager::GetMusicVomlue() {
  engine::Preferences& prefs = engine::Preferences::Current();
  if (!prefs.HasKey(kMusicVolume)) {
    SetMusicVomlue(0.5f);
    return 0.5f;
  }
  return prefs.GetFloat(kMusicVolume);
}

// Returns the stored value and leaves effectVolume as it is, except when nothing is stored:
// SetEffectVolume then sets both.
float SoundManager::GetEffectVolmue() {
  engine::Preferences& prefs = engine::Preferences::Current();
  if (!prefs.HasKey(kEffectVolume)) {
    SetEffectVolume(0.8f);
    return 0.8f;
  }
  return prefs.GetFloat(kEffectVolume);
}

void SoundManager::SetMusicVomlue(float value) {
  engine::Preferences& prefs = engine::Preferences::Current();
  prefs.SetFloat(kMusicVolume, value);
  prefs.Save();
  if (audio) audio->SetVolume(value);
  musicVolume = value;
}

void SoundManager::SetEffectVolume(float value) {
  engine::Preferences& prefs = engine::Preferences::Current();
  prefs.SetFloat(kEffectVolume, value);
  prefs.Save();
  for (auto& [key, source] : audios)
    if (source) source->SetVolume(value);
  effectVolume = value;
}

void VibrateManager::StartVibrate() {
  // Only the member is consulted, and it starts false; a stored switch counts once
  // GetVibrateSwitch has loaded it.
  if (isAllowVibrate) engine::AndroidHost::Of(app()).Vibrate();
}

bool VibrateManager::GetVibrateSwitch() {
  engine::Preferences& prefs = engine::Preferences::Current();
  if (prefs.HasKey(kVibrateSwitch)) isAllowVibrate = prefs.GetInt(kVibrateSwitch) != 0;
  return isAllowVibrate;
}

void VibrateManager::SetVibrateSwitch(bool value) {
  isAllowVibrate = value;
  engine::Preferences& prefs = engine::Preferences::Current();
  prefs.SetInt(kVibrateSwitch, value ? 1 : 0);
  prefs.Save();
}

}  // namespace shoal
