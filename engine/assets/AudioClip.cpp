/*
 * Turns WAV or Ogg Vorbis bytes held in memory into an AudioClip of interleaved 16-bit samples.
 * DecodeAudioClip picks the decoder by the first four bytes. DecodeWav walks the chunks itself and
 * converts each sample, while DecodeOgg lets vorbisfile pull bytes through the MemoryReader
 * callbacks. Both decode the whole sound before returning, and a failure goes through Fail, which
 * gives null and an optional reason.
 */
#include "engine/assets/AudioClip.h"

#include <fmt/format.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Returning nullptr_t lets a decoder write `return Fail(...)` where it returns a shared_ptr.
std::nullptr_t Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return nullptr;
}

// Reads little-endian on any host and at any alignment. The bytes are taken as unsigned so that
// high values don't sign-extend, and the top one is widened before its shift to stay out of int's
// sign bit. The caller checks that four bytes exist.
uint32_t U32(const char* p) {
  auto* b = reinterpret_cast<const uint8_t*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}
uint16_t U16(const char* p) {
  auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

constexpr int kMaxChannels = 8;

// A read cursor over bytes it does not own. `pos` must never pass data.size(), because ReadMem
// subtracts one from the other unsigned.
struct MemoryReader {
  std::string_view data;
  size_t pos = 0;
};

// Follows fread: near the end it copies what is left and returns the number of whole items, so 0
// tells vorbisfile that the data has ended.
size_t ReadMem(void* out, size_t size, size_t count, void* src) {
  auto* m = static_cast<MemoryReader*>(src);
  size_t want = size * count;
  size_t n = std::min(want, m->data.size() - m->pos);
  std::memcpy(out, m->data.data() + m->pos, n);
  m->pos += n;
  return size ? n / size : 0;
}

// Follows fseek: 0 on success, -1 for a target outside the data, which leaves `pos` alone. The end
// itself is a valid target. With 1000 bytes, SEEK_END and offset -100 lead to 900.
int SeekMem(void* src, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryReader*>(src);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos)
                                      : static_cast<int64_t>(m->data.size());
  int64_t to = base + offset;
  if (to < 0 || to > static_cast<int64_t>(m->data.size())) return -1;
  m->pos = static_cast<size_t>(to);
  return 0;
}

long TellMem(void* src) {
  return static_cast<long>(static_cast<MemoryReader*>(src)->pos);
}

const char* VorbisError(int code) {
  switch (code) {
    case OV_EREAD:
      return "read error";
    case OV_ENOTVORBIS:
      return "not Vorbis data";
    case OV_EVERSION:
      return "unsupported Vorbis version";
    case OV_EBADHEADER:
      return "bad Vorbis header";
    case OV_EFAULT:
      return "decoder fault";
    case OV_HOLE:
      return "data interrupted";
    case OV_EBADLINK:
      return "bad stream link";
    default:
      return "undecodable data";
  }
}

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<int16_t> pcm)
    : Asset(std::move(name)), m_Channels(channels), m_Frequency(frequency), m_Pcm(std::move(pcm)) {}

std::shared_ptr<AudioClip> DecodeWav(std::string_view b, std::string name, std::string* error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return Fail(error, "not a WAV file");
  const char* fmtChunk = nullptr;
  size_t fmtSize = 0;
  std::string_view data;
  bool haveData = false;
  size_t pos = 12;
  // Each chunk is a 4-byte id, a 4-byte size and a body; the walk stops when no full header is
  // left.
  while (pos + 8 <= b.size()) {
    const char* id = b.data() + pos;
    size_t size = U32(id + 4);
    size_t body = pos + 8;
    size_t avail = b.size() - body;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (size > avail) return Fail(error, "bad WAV data: cut-off format chunk");
      fmtChunk = id + 8;
      fmtSize = size;
    } else if (std::memcmp(id, "data", 4) == 0) {
      // A data chunk cut short (a truncated file, or a streaming writer's placeholder size) keeps what
      // is there.
      data = b.substr(body, std::min(size, avail));
      haveData = true;
      // Chunks after the data are not looked at, so the format chunk has to come before it.
      break;
    }
    if (size > avail) break;
    // Chunk bodies are padded to an even length: a size of 5 advances by 6.
    pos = body + size + (size & 1);
  }
  // The fields read below end at byte 16; the extensible sub-format, further on, has its own size
  // check.
  if (!fmtChunk || fmtSize < 16) return Fail(error, "bad WAV data: no format chunk");
  if (!haveData) return Fail(error, "bad WAV data: no data chunk");
  int format = U16(fmtChunk);
  int channels = U16(fmtChunk + 2);
  uint32_t rate = U32(fmtChunk + 4);
  int bits = U16(fmtChunk + 14);
  if (format == 0xFFFE && fmtSize >= 26) format = U16(fmtChunk + 24);  // extensible: sub-format's first word
  if (channels < 1 || channels > kMaxChannels)
    return Fail(error, fmt::format("bad WAV data: {} channels", channels));
  // The upper bound also keeps the later cast to int in range.
  if (rate == 0 || rate > 768000) return Fail(error, fmt::format("bad WAV data: sample rate {}", rate));
  bool isFloat = format == 3;
  if (!(format == 1 || (isFloat && bits == 32)))
    return Fail(error, fmt::format("unsupported WAV encoding (format {}, {} bits)", format, bits));
  if (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(error, fmt::format("unsupported WAV sample size {} bits", bits));
  size_t bytesPerSample = static_cast<size_t>(bits / 8);
  size_t frame = bytesPerSample * channels;
  // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
  // give 2 frames and 4 samples.
  size_t frames = data.size() / frame;
  std::vector<int16_t> pcm(frames * channels);
  const char* p = data.data();
  for (size_t i = 0; i < pcm.size(); ++i, p += bytesPerSample) {
    int32_t v;
    if (isFloat) {
      float f;
      std::memcpy(&f, p, 4);
      f = std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f);  // NaN has no integer value: silence
      v = static_cast<int32_t>(f * 32767.0f);
    } else if (bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and
      // 255 becomes 32512.
      v = (static_cast<uint8_t>(p[0]) - 128) << 8;
    } else if (bits == 16) {
      v = static_cast<int16_t>(U16(p));
    } else if (bits == 24) {
      // Loads the three bytes into the upper part of the word and keeps the top 16 bits: bytes 56
      // 34 12 (hex) become 0x12345600, then 0x1234.
      v = static_cast<int32_t>(U32(p - 1) & 0xFFFFFF00u) >> 16;  // p-1 is inside the buffer: header precedes
    } else {
      v = static_cast<int32_t>(U32(p)) >> 16;
    }
    pcm[i] = static_cast<int16_t>(v);
  }
  return std::make_shared<AudioClip>(std::move(name), channels, static_cast<int>(rate), std::move(pcm));
}

std::shared_ptr<AudioClip> DecodeOgg(std::string_view bytes, std::string name, std::string* error) {
  MemoryReader reader{bytes};
  OggVorbis_File vf;
  // There is no close callback because the reader lives on this stack frame and owns nothing.
  ov_callbacks cb{ReadMem, SeekMem, nullptr, TellMem};
  int rc = ov_open_callbacks(&reader, &vf, nullptr, 0, cb);
  // A failed open leaves nothing to clear; after a successful one, each way out must call
  // ov_clear.
  if (rc != 0) return Fail(error, fmt::format("bad Ogg Vorbis data: {}", VorbisError(rc)));
  vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->channels > kMaxChannels || info->rate <= 0) {
    ov_clear(&vf);
    return Fail(error, "bad Ogg Vorbis data: unsupported stream");
  }
  int channels = info->channels;
  long rate = info->rate;
  std::vector<int16_t> pcm;
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  // The total is only a hint for reserving, capped so that a huge claimed length can't ask for as
  // much memory; longer sound still grows the vector.
  if (total > 0) pcm.reserve(static_cast<size_t>(std::min<ogg_int64_t>(total, 1 << 26)) * channels);
  char buffer[8192];
  int section = 0;
  for (;;) {
    // Asks for little-endian, 2-byte, signed samples. `n` counts bytes, often fewer than the
    // buffer holds, and 0 means the end.
    long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (n == 0) break;
    if (n < 0) {
      if (n == OV_HOLE) continue;  // a gap in the stream: keep what follows
      ov_clear(&vf);
      return Fail(error, fmt::format("bad Ogg Vorbis data: {}", VorbisError(static_cast<int>(n))));
    }
    // A chained file can switch to a stream of another format, but a clip has a single channel
    // count and rate.
    vorbis_info* now = ov_info(&vf, section);
    if (now && (now->channels != channels || now->rate != rate)) {
      ov_clear(&vf);
      return Fail(error, "unsupported Ogg Vorbis data: the channel layout changes inside the stream");
    }
    size_t at = pcm.size();
    pcm.resize(at + static_cast<size_t>(n) / 2);
    std::memcpy(pcm.data() + at, buffer, static_cast<size_t>(n) / 2 * 2);
  }
  ov_clear(&vf);
  // Keeps whole frames only: 5 stereo samples become 4.
  pcm.resize(pcm.size() / channels * channels);
  return std::make_shared<AudioClip>(std::move(name), channels, static_cast<int>(rate), std::move(pcm));
}

// The choice is final: a RIFF file that is not WAVE fails in DecodeWav and is not tried as Ogg.
std::shared_ptr<AudioClip> DecodeAudioClip(std::string_view bytes, std::string name, std::string* error) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
    return DecodeWav(bytes, std::move(name), error);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
    return DecodeOgg(bytes, std::move(name), error);
  return Fail(error, bytes.empty() ? "no audio data" : "not a WAV or Ogg Vorbis file");
}

}  // namespace engine
