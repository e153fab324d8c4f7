/*
 * Plays clips through SDL_mixer, with the voice number used directly as the mixer channel. Open
 * claims a process-wide flag, starts SDL audio and the mixer, and records the output format; Play
 * converts a clip to that format, caches the result and starts it on the channel. SDL_mixer plays
 * straight from the converted memory, so each channel holds a shared reference to what it was last
 * given. The cache only watches clips weakly and drops entries whose clip is gone.
 */
#include "engine/audio/sdl/SdlAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// SDL's audio subsystem and the mixer are process-wide.
std::atomic<bool> g_Open{false};

// Maps 0..1 to SDL_mixer's 0..128, rounding to nearest: 0.5 gives 64.
int MixVolume(float volume) {
  return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

std::string SdlError(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

}  // namespace

// A clip in the mixer's format; the chunk points into `pcm`.
struct SdlAudioDevice::Converted {
  std::vector<uint8_t> pcm;
  Mix_Chunk* chunk = nullptr;
  // The body runs before `pcm` is destroyed, so the chunk is gone before the memory it points to.
  ~Converted() {
    if (chunk) Mix_FreeChunk(chunk);  // halts the channels that still play it
  }
};

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(const Options& options, std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<SdlAudioDevice> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  bool expected = false;
  // The exchange tests and claims the flag in one step, so two threads cannot both get past it.
  if (!g_Open.compare_exchange_strong(expected, true)) return fail("another audio device is open");
  // SDL reads the hint while the audio subsystem starts, so it has to be set first.
  if (!options.driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, options.driver.c_str());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    g_Open = false;
    return fail(SdlError("SDL audio"));
  }
  const char* device = options.device.empty() ? nullptr : options.device.c_str();
  if (Mix_OpenAudioDevice(options.frequency, AUDIO_S16SYS, 2, options.chunkSize, device, 0) != 0) {
    std::string why = SdlError("SDL_mixer");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_Open = false;
    return fail(why);
  }
  std::unique_ptr<SdlAudioDevice> d(new SdlAudioDevice());
  int channels = 0;
  // Asks what was really opened, since ConvertedFor must convert to the mixer's actual rate,
  // format and channel count.
  if (!Mix_QuerySpec(&d->m_Frequency, &d->m_Format, &channels)) {
    std::string why = SdlError("SDL_mixer");
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_Open = false;
    return fail(why);
  }
  d->m_Channels = channels;
  const char* driver = SDL_GetCurrentAudioDriver();
  d->m_Driver = driver ? driver : "";
  // SDL_mixer starts with 8 channels; dropping them makes its count match the empty m_Open, and
  // OpenVoice grows both together.
  Mix_AllocateChannels(0);
  return d;
}

SdlAudioDevice::~SdlAudioDevice() {
  // Channels stop first, then the chunks go while the mixer is still open, and only then is the
  // mixer closed.
  Mix_HaltChannel(-1);
  m_OnChannel.clear();
  m_Converted.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_Open = false;
}

int SdlAudioDevice::OpenVoice() {
  for (size_t i = 0; i < m_Open.size(); ++i)
    if (!m_Open[i]) {
      m_Open[i] = true;
      // A reused channel still has the volume its last user set.
      Mix_Volume(static_cast<int>(i), MIX_MAX_VOLUME);
      return static_cast<int>(i);
    }
  // Grows 0, 8, 16, 32 and so on. The new voice takes the first added index, the old size, and the
  // rest wait as closed voices.
  size_t grown = std::max<size_t>(8, m_Open.size() * 2);
  Mix_AllocateChannels(static_cast<int>(grown));
  int voice = static_cast<int>(m_Open.size());
  m_Open.resize(grown, false);
  m_OnChannel.resize(grown);
  m_Open[voice] = true;
  Mix_Volume(voice, MIX_MAX_VOLUME);
  return voice;
}

void SdlAudioDevice::CloseVoice(int voice) {
  if (voice < 0 || voice >= static_cast<int>(m_Open.size())) return;
  Mix_HaltChannel(voice);
  m_Open[voice] = false;
  m_OnChannel[voice].reset();
}

std::shared_ptr<SdlAudioDevice::Converted> SdlAudioDevice::ConvertedFor(
    const std::shared_ptr<AudioClip>& clip) {
  auto it = m_Converted.find(clip.get());
  // The key is a bare address, which a new clip may get after an old one is freed. Comparing the
  // locked weak pointer with `clip` rejects such a stale entry, and the assignment further down
  // replaces it.
  if (it != m_Converted.end() && it->second.clip.lock() == clip) return it->second.converted;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(clip->channels()), clip->frequency(), m_Format,
                        static_cast<Uint8>(m_Channels), m_Frequency) < 0)
    return nullptr;
  auto c = std::make_shared<Converted>();
  size_t bytes = clip->pcm().size() * sizeof(int16_t);
  // SDL converts in place, and the data may grow on the way by up to len_mult: 1000 bytes with a
  // factor of 4 need a 4000 byte buffer.
  c->pcm.resize(bytes * static_cast<size_t>(std::max(1, cvt.len_mult)));
  std::memcpy(c->pcm.data(), clip->pcm().data(), bytes);
  if (cvt.needed) {
    cvt.buf = c->pcm.data();
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) != 0) return nullptr;
    // len_cvt is the final length; the surplus would otherwise be played as sound.
    c->pcm.resize(static_cast<size_t>(cvt.len_cvt));
  }
  // The chunk refers to this buffer without copying it, so `pcm` must not be resized after this
  // line.
  c->chunk = Mix_QuickLoad_RAW(c->pcm.data(), static_cast<Uint32>(c->pcm.size()));
  if (!c->chunk) return nullptr;
  m_Converted[clip.get()] = Entry{clip, c};
  return c;
}

void SdlAudioDevice::Sweep() {
  for (auto it = m_Converted.begin(); it != m_Converted.end();)
    if (it->second.clip.expired())
      it = m_Converted.erase(it);  // channels still playing it hold their own reference
    else
      ++it;
}

void SdlAudioDevice::Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float volume) {
  if (voice < 0 || voice >= static_cast<int>(m_Open.size()) || !m_Open[voice]) return;
  Sweep();
  // Halted before m_OnChannel changes below, since that may release the last reference to the
  // memory being played.
  Mix_HaltChannel(voice);
  Mix_Volume(voice, MixVolume(volume));
  if (!clip || clip->samples() == 0) {
    m_OnChannel[voice].reset();
    return;
  }
  std::shared_ptr<Converted> c = ConvertedFor(clip);
  m_OnChannel[voice] = c;
  // The count is of extra repeats: -1 loops for ever, 0 plays once. If conversion failed, the
  // voice stays silent.
  if (c) Mix_PlayChannel(voice, c->chunk, loop ? -1 : 0);
}

void SdlAudioDevice::Stop(int voice) {
  if (voice >= 0 && voice < static_cast<int>(m_Open.size())) Mix_HaltChannel(voice);
}

void SdlAudioDevice::SetVolume(int voice, float volume) {
  if (voice >= 0 && voice < static_cast<int>(m_Open.size())) Mix_Volume(voice, MixVolume(volume));
}

bool SdlAudioDevice::IsPlaying(int voice) const {
  if (voice < 0 || voice >= static_cast<int>(m_Open.size())) return false;
  return Mix_Playing(voice) != 0;
}

}  // namespace engine
