// LCC: sound and vibration, forwarded to the managers.
#include <stdexcept>

#include "engine/scene/SceneObject.h"
#include "scriptapi/LCC.h"
#include "scriptapi/SoundManager.h"

namespace shoal {

namespace {

// Fetches the manager anew on every call instead of caching it, so no wrapper below holds a stale
// pointer. A missing manager becomes an exception, never a null dereference.
SoundManager& Sound() {
  SoundManager* m = SoundManager::Instance();
  if (!m) throw std::runtime_error("LCC: there is no SoundManager");
  return *m;
}

// Finds the component through the object named "GameManager", so renaming that object breaks all
// three vibration calls. The two messages tell a missing object from a missing component.
VibrateManager& Vibrate() {
  engine::SceneObject* gm = engine::SceneObject::Find("GameManager");
  if (!gm) throw std::runtime_error("LCC: the scene has no object named \"GameManager\"");
  VibrateManager* v = gm->GetComponent<VibrateManager>();
  if (!v) throw std::runtime_error("LCC: \"GameManager\" has no VibrateManager");
  return *v;
}

}  // namespace

void LCC::PlayGuideSound(const std::string& name) {
  Sound().PlayGuideSound(name);
}
void LCC::PlayBGM(const std::string& name) {
  Sound().PlayBackSound(name);
}
void LCC::PlaySound(const std::string& name) {
  Sound().PlaySound(name);
}
void LCC::PlaySoundEff(const std::string& name) {
  Sound().PlaySoundEff(name);
}
void LCC::StopSoundEffect(const std::string& name) {
  Sound().StopSoundEffect(name);
}
void LCC::ClearSoundEff() {
  Sound().ClearSoundEff();
}
// Forwards the value unchanged, with no clamping at this level; the manager's method really is
// spelled SetMusicVomlue.
void LCC::SetMusicVolume(float value) {
  Sound().SetMusicVomlue(value);
}
void LCC::SetEffectVolume(float value) {
  Sound().SetEffectVolume(value);
}
bool LCC::GetVibrateSwitch() {
  return Vibrate().GetVibrateSwitch();
}
void LCC::SetVibrateSwitch(bool swit) {
  Vibrate().SetVibrateSwitch(swit);
}
void LCC::StartVibrate() {
  Vibrate().StartVibrate();
}

}  // namespace shoal
