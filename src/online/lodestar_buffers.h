// Building and reading Lodestar message bodies. WriteBuffer grows as values
// are appended (little-endian); ReadBuffer reads a received region and never
// reads past its end: a read that does not fit fails and consumes nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

class WriteBuffer {
 public:
  explicit WriteBuffer(uint32_t capacity = 256);
  virtual ~WriteBuffer();
  WriteBuffer(const WriteBuffer&) = delete;
  WriteBuffer& operator=(const WriteBuffer&) = delete;

  void Append(const void* bytes, uint32_t count);
  void AppendByte(uint8_t v);
  void AppendShort(uint16_t v);
  void AppendLong(uint32_t v);
  // uint16 length, then the bytes. Longer text is cut to 65535 bytes so the
  // length field always matches what follows.
  void AppendString(std::string_view s);
  // uint16 character count, then UTF-16LE; cut to 65535 characters.
  void AppendWString(std::u16string_view s);
  void PutLong(uint32_t position, uint32_t v);
  void PutShort(uint32_t position, uint16_t v);
  void Reset() { length_ = 0; }

  const uint8_t* Data() const { return data_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  void Grow(uint32_t new_capacity);

  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
};

class ReadBuffer {
 public:
  ReadBuffer() = default;
  ReadBuffer(const void* data, int32_t size) { Init(data, size); }

  void Init(const void* data, int32_t size);
  void Clear();
  int ReadLong(uint32_t* v);
  int ReadLong(int32_t* v);
  int ReadShort(uint16_t* v);
  int ReadShort(int16_t* v);
  int ReadByte(uint8_t* v);
  int ReadWString(std::u16string* s);
  int Skip(int32_t n);
  int Rest(const uint8_t** bytes, int32_t* count);
  const uint8_t* Current() const { return data_ ? data_ + position_ : nullptr; }
  int32_t Remaining() const { return size_ - position_; }
  int32_t Position() const { return position_; }

 private:
  const uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  int32_t position_ = 0;
};

// Launcher text (UTF-8, base/utf8.h) <-> wire text (UTF-16). A Latin-1
// text is widened by its characters; a wide text an older peer widened from
// 8-bit bytes by sign extension is narrowed back to those bytes first. A
// round trip keeps every UTF-8 text.
std::u16string NarrowToWide(std::string_view s);
std::string WideToNarrow(std::u16string_view s);

// Lodestar frame header fields and the finishing step every sender uses.
void BeginLodestarMessage(WriteBuffer& b, uint32_t service, uint32_t message);
void FinishLodestarMessage(WriteBuffer& b);

}  // namespace kv
