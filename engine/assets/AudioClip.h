#pragma once
#include <cstdint>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/io/Bytes.h"

namespace engine {

// Decoded sound: 16-bit PCM, channels interleaved.
class AudioClip final : public Asset {
 public:
  AudioClip(std::string name, int channels, int frequency, std::vector<int16_t> pcm);
  AssetType type() const override { return AssetType::AudioClip; }
  const char* TypeName() const override { return "AudioClip"; }

  int channels() const { return m_Channels; }
  int frequency() const { return m_Frequency; }
  // Sample frames (per channel).
  int64_t samples() const { return m_Channels ? static_cast<int64_t>(m_Pcm.size()) / m_Channels : 0; }
  // Seconds.
  double length() const { return m_Frequency ? static_cast<double>(samples()) / m_Frequency : 0.0; }
  const std::vector<int16_t>& pcm() const { return m_Pcm; }

 protected:
  void ReleaseContents() override { m_Pcm = {}; }

 private:
  int m_Channels;
  int m_Frequency;
  std::vector<int16_t> m_Pcm;
};

// WAV (PCM 8/16/24/32-bit integer or 32-bit float) or Ogg Vorbis, told apart by their headers.
// Null with a reason in `error` for anything else or damaged data.
std::shared_ptr<AudioClip> DecodeAudioClip(std::string_view bytes, std::string name = {},
                                           std::string* error = nullptr);
std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, std::string name = {},
                                     std::string* error = nullptr);
std::shared_ptr<AudioClip> DecodeOgg(std::string_view bytes, std::string name = {},
                                     std::string* error = nullptr);

}  // namespace engine
