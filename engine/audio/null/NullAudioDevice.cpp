/*
 * Tracks what each voice would be playing without producing sound. A voice number is an index into
 * m_Voices; closed slots are reset and reused, so the list grows only when all are open. Nothing
 * ticks: whether a clip has ended is worked out from the app's clock when asked.
 */
#include "engine/audio/null/NullAudioDevice.h"

#include "engine/core/App.h"

namespace engine {

int NullAudioDevice::OpenVoice() {
  for (size_t i = 0; i < m_Voices.size(); ++i)
    if (!m_Voices[i].open) {
      m_Voices[i] = Voice{};
      m_Voices[i].open = true;
      return static_cast<int>(i);
    }
  m_Voices.push_back(Voice{});
  m_Voices.back().open = true;
  return static_cast<int>(m_Voices.size() - 1);
}

void NullAudioDevice::CloseVoice(int voice) {
  if (voice >= 0 && voice < static_cast<int>(m_Voices.size())) m_Voices[voice] = Voice{};
}

void NullAudioDevice::Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float volume) {
  if (voice < 0 || voice >= static_cast<int>(m_Voices.size())) return;
  Voice& v = m_Voices[voice];
  v.volume = volume;
  if (!clip || clip->samples() == 0) {
    // Only stops the voice; the previous clip stays recorded and `plays` does not count the call.
    v.stopped = true;
    return;
  }
  v.clip = clip;
  v.loop = loop;
  v.startedAt = m_App.time().realtimeSinceStartup;
  v.stopped = false;
  ++v.plays;
}

void NullAudioDevice::Stop(int voice) {
  if (voice >= 0 && voice < static_cast<int>(m_Voices.size())) m_Voices[voice].stopped = true;
}

void NullAudioDevice::SetVolume(int voice, float volume) {
  if (voice >= 0 && voice < static_cast<int>(m_Voices.size())) m_Voices[voice].volume = volume;
}

bool NullAudioDevice::IsPlaying(int voice) const {
  const Voice* v = this->voice(voice);
  if (!v || v->stopped || !v->clip) return false;
  // A 2 second clip started at 10.0 plays until the clock reaches 12.0; a looping one ends only by
  // Stop, CloseVoice or another Play.
  return v->loop || m_App.time().realtimeSinceStartup - v->startedAt < v->clip->length();
}

const NullAudioDevice::Voice* NullAudioDevice::voice(int id) const {
  if (id < 0 || id >= static_cast<int>(m_Voices.size())) return nullptr;
  return &m_Voices[id];
}

}  // namespace engine
