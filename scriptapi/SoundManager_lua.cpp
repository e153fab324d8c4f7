// SoundManager and VibrateManager as scripts see them.
#include <map>
#include <string>

#include "engine/audio/AudioSource.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "scriptapi/Services_lua.h"
#include "scriptapi/SoundManager.h"

namespace shoal {

// Exposes the sound manager and the vibration switch to scripts. Playing, stopping and volume
// changes call the C++ methods directly; the manager's state is read through getters that return
// copies or plain pointers, so editing a returned table does not reach the manager. A volume is
// changed through SetMusicVomlue or SetEffectVolume, which also store it and update the existing
// sources.
void BindSoundForScripts(lua::LuaEnv& env) {
  env.Class<SoundManager>("SoundManager")
      .Base<engine::Component>()
      .Doc("Music, sound effects and the guide voice; volumes kept in the preferences.")
      .StaticProperty(
          "Instance", [] { return SoundManager::Instance(); }, "The manager; nil until one is created.")
      .Static(
          "GetInstance", [] { return SoundManager::GetInstance(); }, "", "The manager (as Instance).")
      .Property(
          "audio", [](SoundManager& m) { return m.audio.get(); }, "The music source.")
      .Property(
          "guideaudio", [](SoundManager& m) { return m.guideaudio.get(); },
          "The guide voice's source, once used.")
      .Property(
          "audios",
          [](SoundManager& m) {
            // The stored Refs are turned into plain pointers for the script side. The map is built
            // anew on each read, so a script that keeps an old one does not see sources added
            // later.
            std::map<std::string, engine::AudioSource*> out;
            // An effect whose source was destroyed gets no key at all, although audioKeys and
            // audioStatus may still list it.
            for (const auto& [key, source] : m.audios)
              if (source) out[key] = source.get();
            return out;
          },
          "A copy: effect key -> its source.")
      .Property("backSoundKey", [](SoundManager& m) { return m.backSoundKey; })
      .Property("musicVolume", [](SoundManager& m) { return m.musicVolume; })
      .Property("effectVolume", [](SoundManager& m) { return m.effectVolume; })
      .Property("audioKeys", [](SoundManager& m) { return m.audioKeys; })
      .Property(
          "audioStatus", [](SoundManager& m) { return m.audioStatus; }, "A copy: key -> wanted.")
      .Method("PlayBackSound", &SoundManager::PlayBackSound, "assetName")
      .Method("PlaySound", &SoundManager::PlaySound, "assetName")
      .Method("PlayGuideSound", &SoundManager::PlayGuideSound, "assetName")
      .Method("PlaySoundEff", &SoundManager::PlaySoundEff, "assetName")
      .Method("StopSoundEffect", &SoundManager::StopSoundEffect, "assetName")
      .Method("ClearSoundEff", &SoundManager::ClearSoundEff)
      .Method("GetMusicVomlue", &SoundManager::GetMusicVomlue)
      .Method("GetEffectVolmue", &SoundManager::GetEffectVolmue)
      .Method("SetMusicVomlue", &SoundManager::SetMusicVomlue, "value")
      .Method("SetEffectVolume", &SoundManager::SetEffectVolume, "value");

  // isAllowVibrate is the bare member, not the preference: reading it does not consult the store,
  // while GetVibrateSwitch first loads a stored value into it and SetVibrateSwitch writes both.
  env.Class<VibrateManager>("VibrateManager")
      .Base<engine::Component>()
      .Doc("The vibration switch (preference \"VibrateSwitch\") and the device's vibration.")
      .Field("isAllowVibrate", &VibrateManager::isAllowVibrate)
      .Method("StartVibrate", &VibrateManager::StartVibrate)
      .Method("GetVibrateSwitch", &VibrateManager::GetVibrateSwitch)
      .Method("SetVibrateSwitch", &VibrateManager::SetVibrateSwitch, "value");
}

}  // namespace shoal
