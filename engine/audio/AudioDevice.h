#pragma once
// The sound output: voices that each play one decoded clip at a time, once or looping, at a volume.
// Backends live in subfolders: `null/` (keeps the state, mixes nothing) and `sdl/` (SDL2_mixer, one
// mixer channel per voice; SDL's own drivers, `dummy` and `disk` included, run it headless).
//
// One device per App: Audio::Of(app).device(), the null one until another is installed.
#include <memory>

#include "engine/assets/AudioClip.h"

namespace engine {

class App;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual const char* name() const = 0;

  // A new voice (silent until played); voices are reused after CloseVoice.
  virtual int OpenVoice() = 0;
  virtual void CloseVoice(int voice) = 0;
  // Starts `clip` on the voice from its beginning, replacing what the voice plays. A null or empty
  // clip only stops the voice. `volume` 0..1.
  virtual void Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float volume) = 0;
  virtual void Stop(int voice) = 0;
  virtual void SetVolume(int voice, float volume) = 0;
  virtual bool IsPlaying(int voice) const = 0;
};

// The app's audio service.
class Audio {
 public:
  explicit Audio(App& app);
  ~Audio();
  static Audio& Of(App& app);
  static Audio& Current();

  AudioDevice& device() { return *m_Device; }
  // Replaces the device (voices of the old one are gone: install before sources play).
  void SetDevice(std::unique_ptr<AudioDevice> device);

 private:
  App& m_App;
  std::unique_ptr<AudioDevice> m_Device;
};

}  // namespace engine
