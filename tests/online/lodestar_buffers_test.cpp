/*
 * Checks the buffers that build and read online messages, and the conversion between narrow and
 * UTF-16 text. The writer puts a 16-bit count in front of strings and sets a message's length when
 * it is finished. The reader takes the same layout apart and stays where it was when too few bytes
 * remain.
 */
#include "online/lodestar_buffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

std::vector<uint8_t> Bytes(const WriteBuffer& b) { return {b.Data(), b.Data() + b.Length()}; }

TEST(WriteBuffer, StringsCarryTheirLengths) {
  WriteBuffer b;
  b.AppendString("");
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0}));
  b.Reset();
  b.AppendWString(u"ab");
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{2, 0, 0x61, 0, 0x62, 0}));
  b.Reset();
  // The count has 16 bits, so 70000 characters are cut to 65535 and count and text still agree.
  b.AppendString(std::string(70000, 'x'));
  EXPECT_EQ(b.Length(), 2u + 65535u);
  EXPECT_EQ(b.Data()[0], 0xFF);
  EXPECT_EQ(b.Data()[1], 0xFF);
}

TEST(WriteBuffer, GrowsToTwiceCapacityPlusNeed) {
  WriteBuffer b(256);
  std::vector<uint8_t> big(300, 1);
  b.Append(big.data(), 300);
  // Twice the sum of 256 and 300. PutLong below needs 5004 bytes and gets twice that, yet the
  // length stays 300: it writes at a position and does not append.
  EXPECT_EQ(b.Capacity(), 1112u);
  b.PutLong(5000, 9);
  EXPECT_EQ(b.Capacity(), 10008u);
  EXPECT_EQ(b.Length(), 300u);
}

TEST(WriteBuffer, MessageHasItsLengthInFront) {
  WriteBuffer b;
  BeginLodestarMessage(b, 30, 2);
  b.AppendWString(u"/Korvane");
  b.AppendByte(0);
  FinishLodestarMessage(b);
  ReadBuffer r(b.Data(), static_cast<int32_t>(b.Length()));
  uint32_t len = 0, svc = 0, msg = 0;
  std::u16string path;
  ASSERT_TRUE(r.ReadLong(&len) && r.ReadLong(&svc) && r.ReadLong(&msg) && r.ReadWString(&path));
  EXPECT_EQ(len, b.Length());
  EXPECT_EQ(svc, 30u);
  EXPECT_EQ(path, u"/Korvane");
}

TEST(ReadBuffer, ShortReadsFailAndConsumeNothing) {
  // Count 5 asks for ten bytes. The failed read gives back the two count bytes too, so the
  // position is 0 again.
  const uint8_t data[] = {5, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e'};  // count 5, 9 bytes follow
  ReadBuffer r(data, sizeof data);
  std::u16string s = u"keep";
  EXPECT_EQ(r.ReadWString(&s), 0);
  EXPECT_EQ(r.Position(), 0);
  EXPECT_EQ(s, u"keep");
  uint32_t l;
  uint16_t sh;
  uint8_t by;
  EXPECT_EQ(r.Skip(12), 0);
  EXPECT_EQ(r.Skip(-1), 0);
  // Three bytes remain: too few for a long, enough for a short and then a byte.
  EXPECT_EQ(r.Skip(8), 1);
  EXPECT_EQ(r.ReadLong(&l), 0);
  EXPECT_EQ(r.ReadShort(&sh), 1);
  EXPECT_EQ(r.ReadByte(&by), 1);
  EXPECT_EQ(by, 'e');
  EXPECT_EQ(r.ReadByte(&by), 0);
  ReadBuffer empty;
  EXPECT_EQ(empty.ReadByte(&by), 0);
}

TEST(WideText, UnicodeOnTheWireAndOldPeersBytesReadBack) {
  const struct {
    const char* what;
    std::string narrow;   // launcher text handed in
    std::u16string wire;  // what goes out
    std::string back;     // the wire text read back
  } cases[] = {
      {"ASCII", "Den", u"Den", "Den"},
      {"Latin-1", "Caf\xe9", u"Caf\u00e9", "Caf\xc3\xa9"},
      {"two-byte", "J\xc3\xbcrgen", u"J\u00fcrgen", "J\xc3\xbcrgen"},
      {"three-byte", "\xe6\x9d\xb1\xe4\xba\xac", u"\u6771\u4eac", "\xe6\x9d\xb1\xe4\xba\xac"},
      {"four-byte", "\xf0\x9f\x8e\xae", u"\U0001F3AE", "\xf0\x9f\x8e\xae"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NarrowToWide(c.narrow), c.wire) << c.what;
    EXPECT_EQ(WideToNarrow(c.wire), c.back) << c.what;
  }
  // An older peer widened its bytes by sign extension: Latin-1 "Café" and
  // the UTF-8 bytes of "ü" both read back as the characters they meant.
  EXPECT_EQ(WideToNarrow(u"Caf\xffe9"), "Caf\xc3\xa9");
  // Sign extension made 0xFFC3 of 0xC3 and 0xFFBC of 0xBC; the low halves together are the UTF-8
  // for ü.
  EXPECT_EQ(WideToNarrow(u"\xffc3\xffbc"), "\xc3\xbc");
  // Real characters of that range beside other non-ASCII ones stay as sent.
  EXPECT_EQ(WideToNarrow(u"\u00e9\uff9e"), "\xc3\xa9\xef\xbe\x9e");
}

}  // namespace
}  // namespace kv
