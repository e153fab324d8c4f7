#pragma once
// Sound through SDL2_mixer: one mixer channel per voice, clips converted once from their decoded PCM
// to the mixer's format and kept while the clip lives (no second decode). SDL's audio is one per
// process, so one SdlAudioDevice can be open at a time.
//
// Drivers: SDL's own (`pulseaudio`, `alsa`, ...), `dummy` (mixes and drops the output) and `disk`
// (writes the mixed output, signed 16-bit stereo at `frequency`, to `device` as a raw file).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioDevice.h"

struct Mix_Chunk;

namespace engine {

class SdlAudioDevice final : public AudioDevice {
 public:
  struct Options {
    std::string driver;  // empty: SDL's choice (SDL_AUDIODRIVER, else the first that works)
    std::string device;  // empty: the driver's default; for `disk`, the output file
    int frequency = 44100;
    int chunkSize = 1024;  // sample frames per mix
  };
  // Opens SDL audio and the mixer; null with the reason in `error` when no device opens or another
  // SdlAudioDevice is open.
  static std::unique_ptr<SdlAudioDevice> Open(const Options& options, std::string* error = nullptr);
  ~SdlAudioDevice() override;

  const char* name() const override { return "sdl"; }
  // The SDL driver in use ("pulseaudio", "disk", ...).
  const std::string& driver() const { return m_Driver; }
  int frequency() const { return m_Frequency; }
  int outputChannels() const { return m_Channels; }

  int OpenVoice() override;
  void CloseVoice(int voice) override;
  void Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float volume) override;
  void Stop(int voice) override;
  void SetVolume(int voice, float volume) override;
  bool IsPlaying(int voice) const override;

  // Clips converted and held for the mixer.
  size_t convertedCount() const { return m_Converted.size(); }

 private:
  SdlAudioDevice() = default;
  struct Converted;
  std::shared_ptr<Converted> ConvertedFor(const std::shared_ptr<AudioClip>& clip);
  void Sweep();

  std::string m_Driver;
  int m_Frequency = 0;
  int m_Channels = 0;
  uint16_t m_Format = 0;
  std::vector<bool> m_Open;                             // per mixer channel
  std::vector<std::shared_ptr<Converted>> m_OnChannel;  // what each channel was last given
  struct Entry {
    std::weak_ptr<AudioClip> clip;
    std::shared_ptr<Converted> converted;
  };
  std::unordered_map<const AudioClip*, Entry> m_Converted;
};

}  // namespace engine
