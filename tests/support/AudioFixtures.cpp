/*
 * Builds square-wave WAV clips in memory and measures 16-bit samples read back from a raw file.
 * SquareWav writes a 44-byte header, then the samples, through Put16 and Put32. On the way back,
 * WaitForFileSize polls for enough bytes, ReadRawSamples loads them and Measure reduces them to a
 * peak and a loud-frame count.
 */
#include "tests/support/AudioFixtures.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace shoal::test {

namespace {
// Low byte first whatever the host's byte order, as RIFF requires.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
}  // namespace

std::string SquareWav(double seconds, int16_t amplitude, int frequency, int channels) {
  uint32_t frames = static_cast<uint32_t>(seconds * frequency);
  uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
  std::string s = "RIFF";
  // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data header, then
  // the samples.
  Put32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, static_cast<uint16_t>(channels));
  Put32(s, static_cast<uint32_t>(frequency));
  Put32(s, static_cast<uint32_t>(frequency * channels * 2));
  Put16(s, static_cast<uint16_t>(channels * 2));
  Put16(s, 16);
  s += "data";
  Put32(s, dataBytes);
  // Frames per half wave, 220 at 44100. It is a divisor below, so `frequency` must be at least
  // 200.
  int half = frequency / 200;  // 100 Hz
  for (uint32_t f = 0; f < frames; ++f) {
    int16_t v = (f / half) % 2 ? static_cast<int16_t>(-amplitude) : amplitude;
    for (int c = 0; c < channels; ++c) Put16(s, static_cast<uint16_t>(v));
  }
  return s;
}

std::vector<int16_t> ReadRawSamples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An odd last byte is dropped; a file that cannot be opened gives no samples.
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

MixStats Measure(const std::vector<int16_t>& samples, int channels) {
  MixStats m;
  for (size_t i = 0; i + channels <= samples.size(); i += channels) {
    bool loud = false;
    for (int c = 0; c < channels; ++c) {
      int a = std::abs(static_cast<int>(samples[i + c]));
      if (a > m.peak) m.peak = a;
      if (a > 327) loud = true;
    }
    if (loud) ++m.loudFrames;
  }
  return m;
}

bool WaitForFileSize(const std::filesystem::path& file, uintmax_t bytes, double timeoutSeconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    // On error file_size returns the largest uintmax_t, which passes the comparison, so `ec` must
    // be checked too; a file not made yet means another try.
    if (std::filesystem::file_size(file, ec) >= bytes && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace shoal::test
