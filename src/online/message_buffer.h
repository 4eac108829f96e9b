// Fixed-capacity datagram buffer with a write cursor (current size) and a
// read cursor. Every UDP exchange of the browser and the mod master builds
// its requests and parses its replies in one of these.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

class CMessageBuffer {
 public:
  static constexpr int kMinSize = 256;
  static constexpr int kStringMax = 2048;

  // Capacities below kMinSize are raised to it. Overflow is allowed.
  explicit CMessageBuffer(int size = kMinSize);
  virtual ~CMessageBuffer();
  CMessageBuffer(const CMessageBuffer&) = delete;
  CMessageBuffer& operator=(const CMessageBuffer&) = delete;

  // Write side. GetSpace hands out n bytes at the current size. When they do
  // not fit and overflow is allowed the buffer is cleared, marked overflowed
  // and the space comes from offset 0; otherwise (or when n alone exceeds the
  // capacity) the process ends with a message and exit code 1.
  uint8_t* GetSpace(int n);
  void WriteByte(int c);
  void WriteShort(int v);
  void WriteLong(int32_t v);
  void WriteFloat(float f);
  // The characters and a NUL; nullptr writes a single NUL.
  void WriteString(const char* s);
  void WriteBuf(const void* data, int n);
  // Current size 0 and every byte zeroed.
  void Clear();

  // Read side: the owner receives into Data() (up to MaxSize()), calls
  // SetCurSize with the byte count and BeginReading. A read that needs more
  // bytes than are left sets the bad-read flag and returns -1 without moving.
  void BeginReading();
  int ReadChar();
  int ReadByte();
  int ReadShort();
  int32_t ReadLong();
  float ReadFloat();
  // Up to NUL, 0xFF, the end of data or kStringMax-1 characters. The text
  // lives in this buffer until the next ReadString.
  const char* ReadString();

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  int MaxSize() const { return maxsize_; }
  int CurSize() const { return cursize_; }
  // Clamped to [0, MaxSize()].
  void SetCurSize(int n);
  int ReadCount() const { return readcount_; }
  bool BadRead() const { return badread_ != 0; }
  bool Overflowed() const { return overflowed_ != 0; }
  // The flag outlives Clear(); a buffer reused for a new message resets it
  // so that an earlier overflow is not taken for this one's.
  void ResetOverflowed() { overflowed_ = 0; }
  bool AllowOverflow() const { return allowoverflow_ != 0; }
  void SetAllowOverflow(bool on) { allowoverflow_ = on ? 1 : 0; }

 private:
  int readcount_ = 0;
  int badread_ = 0;
  uint8_t* data_ = nullptr;
  int maxsize_ = 0;
  int cursize_ = 0;
  int allowoverflow_ = 1;
  int overflowed_ = 0;
  char string_[kStringMax] = {};
};

}  // namespace kv
