/*
 * Checks a byte buffer that is written first and read back after BeginReading. Numbers are
 * little-endian, and a read that runs out of data sets the bad-read flag. A write that does not
 * fit empties the buffer and sets the overflow flag or, when overflow is not allowed, ends the
 * process.
 */
#include "online/message_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kv {
namespace {

TEST(MessageBuffer, SmallCapacityIsRaisedTo256) {
  CMessageBuffer b(100);
  EXPECT_EQ(b.MaxSize(), 256);
}

TEST(MessageBuffer, WritesLittleEndianAndReadsBack) {
  CMessageBuffer b(256);
  b.WriteLong(-1);
  b.WriteByte(0x66);
  b.WriteShort(-2);
  b.WriteLong(0x01020304);
  b.WriteFloat(1.5f);
  b.WriteString("map");
  // A null pointer is written as an empty string, one zero byte, hence the final 1 in the size.
  b.WriteString(nullptr);
  ASSERT_EQ(b.CurSize(), 4 + 1 + 2 + 4 + 4 + 4 + 1);
  // 4 + 1 + 2 bytes come before this long, so it fills offsets 7 to 10, low byte first.
  EXPECT_EQ(b.Data()[7], 0x04);
  EXPECT_EQ(b.Data()[10], 0x01);
  b.BeginReading();
  EXPECT_EQ(b.ReadLong(), -1);
  EXPECT_EQ(b.ReadByte(), 0x66);
  EXPECT_EQ(b.ReadShort(), -2);
  EXPECT_EQ(b.ReadLong(), 0x01020304);
  EXPECT_FLOAT_EQ(b.ReadFloat(), 1.5f);
  EXPECT_STREQ(b.ReadString(), "map");
  EXPECT_STREQ(b.ReadString(), "");
  EXPECT_FALSE(b.BadRead());
  // -1 was also a proper value at the start of this buffer, so only the flag tells a failed read
  // apart.
  EXPECT_EQ(b.ReadByte(), -1);
  EXPECT_TRUE(b.BadRead());
}

TEST(MessageBuffer, ShortReadFailsWithoutMoving) {
  CMessageBuffer b;
  b.WriteByte(1);
  b.WriteByte(2);
  b.BeginReading();
  EXPECT_EQ(b.ReadLong(), -1);
  EXPECT_TRUE(b.BadRead());
  EXPECT_EQ(b.ReadCount(), 0);
  EXPECT_EQ(b.ReadShort(), 0x0201);
}

TEST(MessageBuffer, ReadStringStopsAtFFAndAtEnd) {
  CMessageBuffer b;
  const uint8_t bytes[] = {0x41, 0x42, 0xFF, 0x43};
  b.WriteBuf(bytes, 4);
  b.BeginReading();
  // 0xFF ends the string and is consumed, so the next read starts at 0x43.
  EXPECT_STREQ(b.ReadString(), "AB");
  EXPECT_STREQ(b.ReadString(), "C");  // no terminator: ends at the data's end
}

TEST(MessageBuffer, ReadStringIsCutAt2047) {
  CMessageBuffer b(4096);
  std::string big(3000, 'x');
  b.WriteString(big.c_str());
  b.BeginReading();
  EXPECT_EQ(std::strlen(b.ReadString()), 2047u);
}

// Where a string read leaves the cursor and whether it ran out of data.
TEST(MessageBuffer, ReadStringCursorAndBadReadFlag) {
  // read_count includes a terminator that was found: "ab" and its zero make 3. 2047 characters
  // stop the read by length before it needs another byte, so bad stays false; 2046 run out of
  // data.
  struct Case {
    std::string bytes;
    size_t text_length;
    int read_count;
    bool bad;
  };
  const Case cases[] = {
      {std::string("ab\0c", 4), 2, 3, false},
      {"ab\xff" "c", 2, 3, false},
      {"abc", 3, 3, true},
      {"", 0, 0, true},
      {std::string(2047, 'x'), 2047, 2047, false},  // cut by length exactly at the end
      {std::string(2047, 'x') + "yz", 2047, 2047, false},
      {std::string(2046, 'x'), 2046, 2046, true},
  };
  for (const Case& c : cases) {
    CMessageBuffer b(4096);
    b.WriteBuf(c.bytes.data(), static_cast<int>(c.bytes.size()));
    b.BeginReading();
    EXPECT_EQ(std::strlen(b.ReadString()), c.text_length) << c.bytes.size();
    EXPECT_EQ(b.ReadCount(), c.read_count) << c.bytes.size();
    EXPECT_EQ(b.BadRead(), c.bad) << c.bytes.size();
  }
}

TEST(MessageBuffer, OverflowClearsAndFlags) {
  CMessageBuffer b(256);
  b.WriteBuf(std::string(254, 'a').data(), 254);
  // 254 + 4 is over 256. The old bytes are wiped and the long lands at the start, which leaves a
  // size of 4.
  b.WriteLong(7);
  EXPECT_TRUE(b.Overflowed());
  EXPECT_EQ(b.CurSize(), 4);
  EXPECT_EQ(b.Data()[0], 7);
  EXPECT_EQ(b.Data()[100], 0);
}

TEST(MessageBufferDeathTest, OverflowNotAllowedExitsWithOne) {
  EXPECT_EXIT(
      {
        CMessageBuffer b(256);
        b.SetAllowOverflow(false);
        b.WriteBuf(std::string(300, 'a').data(), 300);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(MessageBufferDeathTest, HugeItemAfterDataExitsInsteadOfWrapping) {
  // 1 + 0x7FFFFFFF does not fit a 32-bit int, and a wrapped negative sum would pass a size check.
  // Exit code 0 comes only if GetSpace returns, and it fails the test.
  EXPECT_EXIT(
      {
        CMessageBuffer b(256);
        b.WriteByte(1);
        b.GetSpace(0x7FFFFFFF);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kv
