#pragma once
// Sound for tests: WAV clips of a known shape, and the raw output of SDL's `disk` driver read back.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shoal::test {

// A 16-bit PCM WAV file: a square wave of `amplitude` (samples +amplitude / -amplitude, 100 Hz),
// `seconds` long.
std::string SquareWav(double seconds, int16_t amplitude, int frequency = 44100, int channels = 2);

// Signed 16-bit samples of a raw file (the disk driver's output), all channels interleaved.
std::vector<int16_t> ReadRawSamples(const std::filesystem::path& file);

struct MixStats {
  int peak = 0;           // largest absolute sample
  size_t loudFrames = 0;  // stereo frames with a sample beyond 1% of full scale
};
MixStats Measure(const std::vector<int16_t>& samples, int channels = 2);

// Waits (bounded, real time) until `file` holds at least `bytes`; false on timeout.
bool WaitForFileSize(const std::filesystem::path& file, uintmax_t bytes, double timeoutSeconds = 10);

}  // namespace shoal::test
