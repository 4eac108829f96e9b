/*
 * Writes and parses little-endian datagrams in one zeroed block whose capacity is fixed at
 * construction. Writers reserve room through GetSpace, which moves the write cursor; readers move
 * a separate cursor and stop at the current size. Clear resets only the write side, so a received
 * message needs SetCurSize and then BeginReading before it is parsed. The bad-read flag stays set
 * until BeginReading, so a caller can make several reads and test it once.
 */
#include "online/message_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/text_table.h"

namespace kv {

namespace {
// A sizing mistake in our own code, not bad input: show the text and stop.
[[noreturn]] void OverflowExit(int text) {
  ShowText(0, text);
  std::exit(1);
}
}  // namespace

CMessageBuffer::CMessageBuffer(int size) {
  maxsize_ = size < kMinSize ? kMinSize : size;
  data_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(maxsize_), 1));
  if (!data_) std::abort();
}

CMessageBuffer::~CMessageBuffer() { std::free(data_); }

// With capacity 256 and 250 bytes used, n = 6 still fits. For n = 10 the 250 bytes are dropped,
// the space starts at offset 0 and the current size becomes 10, so the message then holds only
// what was written from the overflow on.
uint8_t* CMessageBuffer::GetSpace(int n) {
  if (n < 0) n = 0;
  // Compared as room left: cursize_ + n could pass INT_MAX for a huge n.
  if (n > maxsize_ - cursize_) {
    if (!allowoverflow_) OverflowExit(29);
    if (n > maxsize_) OverflowExit(30);
    overflowed_ = 1;
    Clear();
  }
  uint8_t* p = data_ + cursize_;
  cursize_ += n;
  return p;
}

void CMessageBuffer::WriteByte(int c) { *GetSpace(1) = static_cast<uint8_t>(c); }

void CMessageBuffer::WriteShort(int v) {
  uint8_t* p = GetSpace(2);
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void CMessageBuffer::WriteLong(int32_t v) {
  uint8_t* p = GetSpace(4);
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>((u >> 8) & 0xFF);
  p[2] = static_cast<uint8_t>((u >> 16) & 0xFF);
  p[3] = static_cast<uint8_t>(u >> 24);
}

void CMessageBuffer::WriteFloat(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  WriteLong(v);
}

void CMessageBuffer::WriteString(const char* s) {
  if (!s) {
    WriteByte(0);
    return;
  }
  WriteBuf(s, static_cast<int>(std::strlen(s)) + 1);
}

void CMessageBuffer::WriteBuf(const void* data, int n) {
  if (n <= 0) return;
  // The source must lie outside this buffer, since GetSpace may zero the block before the copy.
  std::memcpy(GetSpace(n), data, static_cast<size_t>(n));
}

void CMessageBuffer::Clear() {
  cursize_ = 0;
  std::memset(data_, 0, static_cast<size_t>(maxsize_));
}

void CMessageBuffer::SetCurSize(int n) { cursize_ = n < 0 ? 0 : (n > maxsize_ ? maxsize_ : n); }

void CMessageBuffer::BeginReading() {
  readcount_ = 0;
  badread_ = 0;
}

int CMessageBuffer::ReadChar() {
  if (readcount_ + 1 > cursize_) {
    badread_ = 1;
    return -1;
  }
  // Sign extension makes a 0xFF byte read as -1, the same value as the end of data; only BadRead()
  // tells them apart.
  return static_cast<signed char>(data_[readcount_++]);
}

int CMessageBuffer::ReadByte() {
  if (readcount_ + 1 > cursize_) {
    badread_ = 1;
    return -1;
  }
  return data_[readcount_++];
}

int CMessageBuffer::ReadShort() {
  if (readcount_ + 2 > cursize_) {
    badread_ = 1;
    return -1;
  }
  int v = static_cast<int16_t>(data_[readcount_] | (data_[readcount_ + 1] << 8));
  readcount_ += 2;
  return v;
}

int32_t CMessageBuffer::ReadLong() {
  if (readcount_ + 4 > cursize_) {
    badread_ = 1;
    return -1;
  }
  const uint8_t* p = data_ + readcount_;
  uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  readcount_ += 4;
  return static_cast<int32_t>(u);
}

float CMessageBuffer::ReadFloat() {
  // Checked here as well as in ReadLong, whose -1 would turn into a NaN when its bits are copied
  // to a float.
  if (readcount_ + 4 > cursize_) {
    badread_ = 1;
    return -1;
  }
  int32_t v = ReadLong();
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

const char* CMessageBuffer::ReadString() {
  // ReadChar's rules (the end of data sets the bad-read flag; 0xFF ends the
  // text as -1 does) on the bytes themselves: a reply is mostly strings.
  const uint8_t* from = data_ + readcount_;
  // SetCurSize may have put the end before the read cursor; the subtraction would then wrap to a
  // huge size_t.
  const size_t left = readcount_ < cursize_ ? static_cast<size_t>(cursize_ - readcount_) : 0;
  const size_t span = std::min(left, static_cast<size_t>(kStringMax - 1));
  const void* nul = std::memchr(from, 0, span);
  // Searching only in front of the NUL finds whichever terminator comes first. For 41 42 FF 43 00
  // the text is "AB" and the cursor moves by 3. Text cut at 2047 characters consumes no
  // terminator, so the next call goes on with the remainder.
  const void* ff = std::memchr(from, 0xFF, nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - from) : span);
  const uint8_t* stop = static_cast<const uint8_t*>(ff ? ff : nul);
  const size_t len = stop ? static_cast<size_t>(stop - from) : span;
  std::memcpy(string_, from, len);
  string_[len] = '\0';
  readcount_ += static_cast<int>(len);
  if (stop) {
    ++readcount_;  // the terminator is read too
  } else if (len == left && len < static_cast<size_t>(kStringMax - 1)) {
    badread_ = 1;  // ran into the end before the length cut it
  }
  return string_;
}

}  // namespace kv
