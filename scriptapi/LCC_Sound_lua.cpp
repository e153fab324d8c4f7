// Script bindings of the LCC sound and vibration operations.
#include "scriptapi/LCC.h"
#include "scriptapi/LCC_lua.h"

namespace shoal {

// Adds the sound and vibration operations to the shared builder. Each is bound straight to its LCC
// wrapper, so a call made while the manager is missing raises that wrapper's exception.
void BindLCC_Sound(lua::StaticTableBuilder& lcc) {
  // The name arguments do not all mean the same: the guide, music and effect calls put "Audio/" in
  // front themselves, while PlaySound takes the full key. An effect loaded by PlaySoundEff("hit")
  // is therefore replayed with PlaySound("Audio/hit").
  lcc.Function("PlayGuideSound", &LCC::PlayGuideSound, "name", "The guide voice \"Audio/\" .. name, once")
      .Function("PlayBGM", &LCC::PlayBGM, "name",
                "Music \"Audio/\" .. name in a loop; the same name again changes nothing")
      .Function("PlaySound", &LCC::PlaySound, "name",
                "A clip already loaded under name exactly (effects need the \"Audio/\" prefix), once at the "
                "main camera")
      .Function("PlaySoundEff", &LCC::PlaySoundEff, "name",
                "The effect \"Audio/\" .. name on its own source, downloading its bundle first when needed")
      .Function("StopSoundEffect", &LCC::StopSoundEffect, "name",
                "Stops the effect; one still loading is not played when it arrives")
      .Function("ClearSoundEff", &LCC::ClearSoundEff, "", "Stops every effect")
      .Function("SetMusicVolume", &LCC::SetMusicVolume, "value", "0..1, stored as \"MusicVolmue\"")
      .Function("SetEffectVolume", &LCC::SetEffectVolume, "value", "0..1, stored as \"EffectVolmue\"")
      .Function("GetVibrateSwitch", &LCC::GetVibrateSwitch, "",
                "The stored switch (\"VibrateSwitch\") when there is one")
      .Function("SetVibrateSwitch", &LCC::SetVibrateSwitch, "swit")
      .Function("StartVibrate", &LCC::StartVibrate, "", "Vibrates once when allowed");
}

}  // namespace shoal
