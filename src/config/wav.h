// WAV files: interface sounds and the sounds mods ship. Every length and
// offset is checked against the file before it is used.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

struct WavInfo {
  int samples_per_second = 0;
  int bytes_per_sample = 0;
  int channels = 0;
  int loop_start = -1;       // from a "cue " chunk, else -1
  size_t sample_count = 0;   // data bytes / bytes per sample (the loop limit when there is one)
  size_t data_offset = 0;    // first byte of the samples
  size_t data_size() const { return sample_count * size_t(bytes_per_sample); }
};

// Walks the chunks of a whole file held in memory. False, with a short
// reason in `error`, for anything that is not uncompressed PCM whose
// chunks lie inside the file: no RIFF/WAVE header, a chunk running past the
// end, a format that is not PCM, fewer than 8 bits per sample, no channels,
// no data, or a loop marker past the end of the data.
bool ParseWav(std::string_view file, WavInfo& out, std::string* error = nullptr);

}  // namespace kv
