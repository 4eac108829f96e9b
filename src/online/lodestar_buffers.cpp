/*
 * Builds little-endian messages in a growing heap block and reads them back from memory the reader
 * does not own. The fixed-size and text appends all go through Append, which makes room first,
 * while PutLong and PutShort overwrite bytes at a given position and leave the length alone. A
 * frame is opened by BeginLodestarMessage, filled by appends and closed by FinishLodestarMessage,
 * in that order. Two helpers convert text between its narrow and wide forms.
 */
#include "online/lodestar_buffers.h"

#include <cstdlib>
#include <cstring>

#include "base/utf8.h"

namespace kv {

// Zero becomes 1 because realloc may return null for a size of zero, which Grow would take for
// exhausted memory.
WriteBuffer::WriteBuffer(uint32_t capacity) { Grow(capacity == 0 ? 1 : capacity); }

WriteBuffer::~WriteBuffer() { std::free(data_); }

void WriteBuffer::Grow(uint32_t new_capacity) {
  // The first call passes null, so realloc acts as malloc. Later calls may move the block, so a
  // pointer from Data() must not be held across an append.
  auto* p = static_cast<uint8_t*>(std::realloc(data_, new_capacity));
  if (!p) std::abort();
  data_ = p;
  capacity_ = new_capacity;
}

void WriteBuffer::Append(const void* bytes, uint32_t count) {
  // An exact fit grows too: with capacity 256, length 250 and count 6 the new capacity is 2 * (256
  // + 6) = 524.
  if (length_ + count >= capacity_) Grow(2 * (capacity_ + count));
  if (count) std::memcpy(data_ + length_, bytes, count);
  length_ += count;
}

void WriteBuffer::AppendByte(uint8_t v) { Append(&v, 1); }

void WriteBuffer::AppendShort(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Append(b, 2);
}

void WriteBuffer::AppendLong(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  Append(b, 4);
}

void WriteBuffer::AppendString(std::string_view s) {
  if (s.size() > 0xFFFF) s = s.substr(0, 0xFFFF);
  AppendShort(static_cast<uint16_t>(s.size()));
  Append(s.data(), static_cast<uint32_t>(s.size()));
}

void WriteBuffer::AppendWString(std::u16string_view s) {
  if (s.size() > 0xFFFF) s = s.substr(0, 0xFFFF);
  AppendShort(static_cast<uint16_t>(s.size()));
  for (char16_t c : s) AppendShort(static_cast<uint16_t>(c));
}

void WriteBuffer::PutLong(uint32_t position, uint32_t v) {
  if (position + 4 > capacity_) Grow(2 * (position + 4));
  uint8_t* p = data_ + position;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void WriteBuffer::PutShort(uint32_t position, uint16_t v) {
  if (position + 2 > capacity_) Grow(2 * (position + 2));
  data_[position] = static_cast<uint8_t>(v);
  data_[position + 1] = static_cast<uint8_t>(v >> 8);
}

void ReadBuffer::Init(const void* data, int32_t size) {
  data_ = static_cast<const uint8_t*>(data);
  size_ = data_ && size > 0 ? size : 0;
  position_ = 0;
}

void ReadBuffer::Clear() { Init(nullptr, 0); }

int ReadBuffer::ReadLong(uint32_t* v) {
  if (Remaining() < 4) return 0;
  const uint8_t* p = data_ + position_;
  *v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  position_ += 4;
  return 1;
}

int ReadBuffer::ReadLong(int32_t* v) {
  uint32_t u;
  if (!ReadLong(&u)) return 0;
  *v = static_cast<int32_t>(u);
  return 1;
}

int ReadBuffer::ReadShort(uint16_t* v) {
  if (Remaining() < 2) return 0;
  *v = static_cast<uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
  position_ += 2;
  return 1;
}

int ReadBuffer::ReadShort(int16_t* v) {
  uint16_t u;
  if (!ReadShort(&u)) return 0;
  *v = static_cast<int16_t>(u);
  return 1;
}

int ReadBuffer::ReadByte(uint8_t* v) {
  if (Remaining() < 1) return 0;
  *v = data_[position_++];
  return 1;
}

int ReadBuffer::ReadWString(std::u16string* s) {
  if (Remaining() < 2) return 0;
  int32_t count = data_[position_] | (data_[position_ + 1] << 8);
  // A count of 3 needs 2 + 6 = 8 bytes; with 7 left the read fails before the string or the
  // position changes.
  if (Remaining() - 2 < 2 * count) return 0;
  const uint8_t* p = data_ + position_ + 2;
  s->resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) (*s)[static_cast<size_t>(i)] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  position_ += 2 + 2 * count;
  return 1;
}

int ReadBuffer::Skip(int32_t n) {
  // A negative n is refused, as it would move the position back.
  if (n < 0 || Remaining() < n) return 0;
  position_ += n;
  return 1;
}

int ReadBuffer::Rest(const uint8_t** bytes, int32_t* count) {
  *bytes = Current();
  *count = Remaining();
  position_ = size_;
  return 1;
}

std::u16string NarrowToWide(std::string_view s) { return ToUtf16(s); }

std::string WideToNarrow(std::u16string_view s) {
  // Older peers widened their 8-bit text byte by byte with sign extension:
  // a text whose every character above ASCII lies in U+FF80..U+FFFF is read
  // back as those bytes, by the text rule.
  bool widened = false, wide = false;
  for (char16_t c : s) {
    if (c >= 0xFF80) widened = true;
    else if (c >= 0x80) wide = true;
  }
  // Byte 0xE9 widened by sign extension arrives as U+FFE9 and is cut back to 0xE9 below. One
  // character in U+0080..U+FF7F rules this out for the whole text, and plain ASCII needs no
  // narrowing.
  if (!widened || wide) return FromUtf16(s);
  std::string bytes;
  bytes.reserve(s.size());
  for (char16_t c : s) bytes.push_back(static_cast<char>(c & 0xFF));
  return ToUtf8(bytes);
}

void BeginLodestarMessage(WriteBuffer& b, uint32_t service, uint32_t message) {
  b.Reset();
  b.AppendLong(0);
  b.AppendLong(service);
  b.AppendLong(message);
}

// The length counts the 12 header bytes, so a 5-byte body gives 17. Appends made after this call
// are not counted.
void FinishLodestarMessage(WriteBuffer& b) { b.PutLong(0, b.Length()); }

}  // namespace kv
