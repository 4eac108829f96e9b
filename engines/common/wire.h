// Byte-level writing and reading of the game's datagrams: little-endian
// integers, zero-terminated strings. Reads never go past the end; a short
// datagram only sets the failure flag.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv::eng {

// Every game datagram starts with the 32-bit value -1.
inline constexpr uint8_t kWireHeader[4] = {0xFF, 0xFF, 0xFF, 0xFF};
// The largest datagram any side sends or reads.
inline constexpr size_t kWireMax = 8192;

class WireWriter {
 public:
  WireWriter& Header() {
    bytes_.append(reinterpret_cast<const char*>(kWireHeader), 4);
    return *this;
  }
  WireWriter& Byte(uint8_t v) {
    bytes_.push_back(char(v));
    return *this;
  }
  WireWriter& Short(uint16_t v) { return Byte(uint8_t(v)).Byte(uint8_t(v >> 8)); }
  WireWriter& Long(uint32_t v) { return Short(uint16_t(v)).Short(uint16_t(v >> 16)); }
  WireWriter& Float(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return Long(v);
  }
  // The text up to any NUL inside it, then a NUL.
  WireWriter& String(std::string_view s) {
    bytes_.append(s.substr(0, s.find('\0')));
    bytes_.push_back('\0');
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class WireReader {
 public:
  WireReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  // The -1 header; false (and nothing read) when it is not there.
  bool Header() {
    if (size_ - at_ < 4 || std::memcmp(data_ + at_, kWireHeader, 4) != 0) return Fail();
    at_ += 4;
    return true;
  }
  uint8_t Byte() {
    if (at_ >= size_) return Fail(), 0;
    return data_[at_++];
  }
  uint16_t Short() {
    uint16_t lo = Byte();
    return uint16_t(lo | (Byte() << 8));
  }
  uint32_t Long() {
    uint32_t lo = Short();
    return lo | (uint32_t(Short()) << 16);
  }
  float Float() {
    uint32_t v = Long();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  // Up to the next NUL (which must be there) and at most `max` characters
  // kept; longer text is read through and cut.
  std::string String(size_t max = 1023) {
    const void* nul = at_ < size_ ? std::memchr(data_ + at_, 0, size_ - at_) : nullptr;
    if (!nul) {
      at_ = size_;
      return Fail(), std::string();
    }
    size_t len = size_t(static_cast<const uint8_t*>(nul) - (data_ + at_));
    std::string s(reinterpret_cast<const char*>(data_ + at_), len < max ? len : max);
    at_ += len + 1;
    return s;
  }
  bool ok() const { return ok_; }
  size_t left() const { return size_ - at_; }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace kv::eng
