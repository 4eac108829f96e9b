// Byte-order helpers for the little-endian file formats (pack archives,
// maps, bitmaps). Reads go through memcpy so unaligned data is fine.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace kv {

// The shift works on a promoted int, and the cast drops the bits above 16: 0x1234 becomes 0x3412.
inline uint16_t SwapShort(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
// Reverses all four bytes, so 0x11223344 becomes 0x44332211.
inline uint32_t SwapLong(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
// Swaps the bit pattern; an ordinary cast to an integer would convert the value instead.
inline float SwapFloat(float f) {
  return std::bit_cast<float>(SwapLong(std::bit_cast<uint32_t>(f)));
}

// Known at compile time. A swap undoes itself, so the same Little and Big helpers serve both
// reading and writing.
constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

inline int16_t LittleShort(int16_t v) {
  return kHostLittleEndian ? v : static_cast<int16_t>(SwapShort(static_cast<uint16_t>(v)));
}
inline int32_t LittleLong(int32_t v) {
  return kHostLittleEndian ? v : static_cast<int32_t>(SwapLong(static_cast<uint32_t>(v)));
}
inline float LittleFloat(float v) { return kHostLittleEndian ? v : SwapFloat(v); }
inline int16_t BigShort(int16_t v) {
  return kHostLittleEndian ? static_cast<int16_t>(SwapShort(static_cast<uint16_t>(v))) : v;
}
inline int32_t BigLong(int32_t v) {
  return kHostLittleEndian ? static_cast<int32_t>(SwapLong(static_cast<uint32_t>(v))) : v;
}
inline float BigFloat(float v) { return kHostLittleEndian ? SwapFloat(v) : v; }

// Little-endian 32-bit value at p (any alignment).
inline uint32_t ReadLE32(const void* p) {
  // The copy takes the bytes in host order and LittleLong then corrects them: 78 56 34 12 reads as
  // 0x12345678 on either kind of host.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<uint32_t>(LittleLong(static_cast<int32_t>(v)));
}
inline uint16_t ReadLE16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return static_cast<uint16_t>(LittleShort(static_cast<int16_t>(v)));
}
inline void WriteLE32(void* p, uint32_t v) {
  // Swapping before the copy puts the low byte first in memory on either kind of host.
  v = static_cast<uint32_t>(LittleLong(static_cast<int32_t>(v)));
  std::memcpy(p, &v, 4);
}

}  // namespace kv
