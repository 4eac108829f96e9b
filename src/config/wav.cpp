/*
 * Reads the layout of a RIFF/WAVE file held in memory into a WavInfo, without copying samples.
 * ParseWav passes a lambda to WalkChunks, which checks a chunk's bounds before the lambda sees it.
 * The lambda gathers format, loop and data position, and the sample count is worked out after the
 * walk. The walk stops at the data chunk, so a loop counts only when its chunks come earlier. The
 * caller's out is written only on success.
 */
#include "config/wav.h"

#include <cstdint>

namespace kv {

namespace {

uint32_t U32(std::string_view s, size_t at) {
  // Going through uint8_t first keeps a char of 0x80 or more from sign-extending over the higher
  // bytes.
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t U16(std::string_view s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

struct Chunk {
  std::string_view id;
  size_t data = 0;    // offset of the chunk's data
  size_t length = 0;  // bytes of data, all inside the file
};

// The chunks after the RIFF header; false when one runs past the end.
template <class F>
bool WalkChunks(std::string_view f, F&& visit) {
  // ParseWav has already made sure of these 12 header bytes, so the unsigned subtraction below
  // cannot wrap.
  size_t at = 12;
  while (f.size() - at >= 8) {
    Chunk c{f.substr(at, 4), at + 8, U32(f, at + 4)};
    // A length with the top bit set ends the walk, as a negative one always has.
    if (c.length > 0x7FFFFFFFu) return true;
    // Comparing with the bytes left, instead of adding length to the offset, leaves nothing to
    // overflow.
    if (c.length > f.size() - c.data) return false;
    if (!visit(c)) return true;
    // Chunks start at even distances: data at 20 with length 5 puts the next header at 26. When
    // the last odd chunk has no pad byte, this lands one past the end, and the break keeps the
    // loop condition from wrapping.
    at = c.data + c.length + (c.length & 1);
    if (at > f.size()) break;
  }
  return true;
}

}  // namespace

bool ParseWav(std::string_view f, WavInfo& out, std::string* error) {
  if (f.size() < 12 || f.substr(0, 4) != "RIFF" || f.substr(8, 4) != "WAVE") return Fail(error, "not a RIFF/WAVE file");
  WavInfo info;
  bool have_format = false, have_data = false, have_cue = false;
  size_t limit = 0;
  size_t data_length = 0;
  const char* problem = nullptr;
  bool inside = WalkChunks(f, [&](const Chunk& c) {
    if (c.id == "fmt ") {
      // The comma expression records the reason and returns false. WalkChunks reports a stopped
      // walk as true, so problem has to be tested separately afterwards.
      if (c.length < 16) return problem = "format chunk too short", false;
      if (U16(f, c.data) != 1) return problem = "not uncompressed PCM", false;
      info.channels = U16(f, c.data + 2);
      info.samples_per_second = int(U32(f, c.data + 4));
      int bits = U16(f, c.data + 14);
      if (info.channels == 0) return problem = "no channels", false;
      if (bits < 8) return problem = "fewer than 8 bits per sample", false;
      info.bytes_per_sample = bits / 8;
      have_format = true;
    } else if (c.id == "cue " && c.length >= 36) {
      info.loop_start = int(U32(f, c.data + 32) & 0x7FFFFFFF);
      have_cue = true;
    } else if (c.id == "LIST" && have_cue && c.length >= 32 && f.substr(c.data + 28, 4) == "mark") {
      limit = size_t(info.loop_start) + U32(f, c.data + 24);
    } else if (c.id == "data") {
      // The division after the walk needs bytes_per_sample, which the format chunk's 8-bit minimum
      // keeps at 1 or more.
      if (!have_format) return problem = "data before the format", false;
      data_length = c.length;
      info.data_offset = c.data;
      have_data = true;
      return false;
    }
    return true;
  });
  if (problem) return Fail(error, problem);
  if (!inside) return Fail(error, "a chunk runs past the end of the file");
  if (!have_format) return Fail(error, "no format chunk");
  if (!have_data) return Fail(error, "no data chunk");
  // Channels are counted separately: 400 bytes of 16-bit stereo give 200. An incomplete last
  // sample is dropped.
  info.sample_count = data_length / size_t(info.bytes_per_sample);
  if (limit) {
    if (info.sample_count < limit) return Fail(error, "data shorter than its loop");
    info.sample_count = limit;
  }
  out = info;
  return true;
}

}  // namespace kv
