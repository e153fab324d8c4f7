#pragma once
// The headless device: mixes nothing, but keeps what each voice plays and for how long (by the app's
// real time), so tests and silent runs see the same voice states as a real mixer.
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace engine {

class NullAudioDevice final : public AudioDevice {
 public:
  explicit NullAudioDevice(App& app) : m_App(app) {}
  const char* name() const override { return "null"; }
  int OpenVoice() override;
  void CloseVoice(int voice) override;
  void Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float volume) override;
  void Stop(int voice) override;
  void SetVolume(int voice, float volume) override;
  bool IsPlaying(int voice) const override;

  struct Voice {
    bool open = false;
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    float volume = 1;
    double startedAt = 0;
    bool stopped = true;
    int plays = 0;  // Play calls with a clip since the voice was opened
  };
  const Voice* voice(int id) const;

 private:
  App& m_App;
  std::vector<Voice> m_Voices;
};

}  // namespace engine
