/*
 * Builds small WAV images in memory and checks what ParseWav reads from them or why it refuses
 * them. Put16 and Put32 write the fields, Format and Chunk assemble the parts, and Wav wraps them
 * in the RIFF header. No file on disk is needed.
 */
#include "config/wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kv {
namespace {

// Lowest byte first, as RIFF wants: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 255);
}
void Put16(std::string& s, uint16_t v) {
  s += char(v & 255);
  s += char(v >> 8);
}

// A claimed size of zero or more replaces the real one, so a chunk can lie about its length. The
// parameter is 64 bits wide so that 0xFFFFFFF0 stays positive and apart from the default -1. Odd
// data gets a pad byte that the size field leaves out.
std::string Chunk(const std::string& id, const std::string& data, int64_t claimed = -1) {
  std::string c = id;
  Put32(c, uint32_t(claimed < 0 ? data.size() : uint64_t(claimed)));
  c += data;
  if (data.size() % 2) c += '\0';
  return c;
}

std::string Format(uint16_t tag, uint16_t channels, uint16_t bits) {
  std::string f;
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, 22050);
  Put32(f, 22050 * channels * bits / 8);
  Put16(f, uint16_t(channels * bits / 8));
  Put16(f, bits);
  return f;
}

std::string Wav(const std::string& chunks) {
  std::string w = "RIFF";
  // The size leaves out the RIFF tag and the size field itself but counts the four bytes of WAVE.
  Put32(w, uint32_t(4 + chunks.size()));
  return w + "WAVE" + chunks;
}

TEST(WavTest, ParsesPcmAndItsLoop) {
  WavInfo info;
  std::string error;
  const std::string ok = Wav(Chunk("LIST", "info") + Chunk("fmt ", Format(1, 2, 16)) + Chunk("data", std::string(400, 'x')));
  ASSERT_TRUE(ParseWav(ok, info, &error)) << error;
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.bytes_per_sample, 2);
  // 400 bytes at 2 bytes each give 200: samples are counted over both channels, not per stereo
  // pair.
  EXPECT_EQ(info.sample_count, 200u);
  EXPECT_EQ(info.loop_start, -1);
  EXPECT_EQ(ok.substr(info.data_offset, 4), "xxxx");

  std::string cue(36, '\0');
  cue[32] = 10;  // loop start
  std::string list(32, '\0');
  list[24] = 20;  // loop length
  list.replace(28, 4, "mark");
  const std::string looped = Chunk("fmt ", Format(1, 1, 8)) + Chunk("cue ", cue) + Chunk("LIST", list);
  ASSERT_TRUE(ParseWav(Wav(looped + Chunk("data", std::string(100, 'y'))), info));
  EXPECT_EQ(info.loop_start, 10);
  // Loop start 10 plus length 20 gives 30, although the data holds 100 one-byte samples. With 29
  // bytes the loop no longer fits; the pad byte Chunk adds must not count.
  EXPECT_EQ(info.sample_count, 30u);
  EXPECT_FALSE(ParseWav(Wav(looped + Chunk("data", std::string(29, 'y'))), info, &error));
  EXPECT_EQ(error, "data shorter than its loop");
}

TEST(WavTest, DamagedFilesAreRefused) {
  const std::string fmt = Chunk("fmt ", Format(1, 1, 16));
  // The junk chunk's huge size must end the search: added to its 8-byte header in 32 bits it would
  // wrap to -8 and step backwards.
  const std::pair<std::string, std::string> cases[] = {
      {"RIFF\0\0\0\0WAVX", "not a RIFF/WAVE file"},
      {"RIF", "not a RIFF/WAVE file"},
      {Wav(Chunk("fmt ", Format(1, 0, 16)) + Chunk("data", "ab")), "no channels"},
      {Wav(Chunk("fmt ", Format(1, 1, 4)) + Chunk("data", "ab")), "fewer than 8 bits per sample"},
      {Wav(Chunk("fmt ", Format(1, 1, 0)) + Chunk("data", "ab")), "fewer than 8 bits per sample"},
      {Wav(Chunk("fmt ", Format(2, 1, 16)) + Chunk("data", "ab")), "not uncompressed PCM"},
      {Wav(Chunk("fmt ", "short")), "format chunk too short"},
      {Wav(fmt + Chunk("data", "abcd", 0x7000000)), "a chunk runs past the end of the file"},
      {Wav(fmt + Chunk("junk", "abcd", 0xFFFFFFF0) + Chunk("data", "ab")), "no data chunk"},
      {Wav(Chunk("data", "abcd") + fmt), "data before the format"},
      {Wav(fmt), "no data chunk"},
  };
  for (const auto& [file, why] : cases) {
    WavInfo info;
    std::string error;
    EXPECT_FALSE(ParseWav(file, info, &error)) << why;
    // The exact text matters, as it shows which check refused the file.
    EXPECT_EQ(error, why);
  }
}

}  // namespace
}  // namespace kv
