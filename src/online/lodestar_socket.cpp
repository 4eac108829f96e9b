/*
 * Collects a frame in two steps, first the 4-byte length and then exactly the rest, so bytes of a
 * following frame stay in the socket. receive_count_ records how much of the current frame is in
 * buffer_ and carries over between calls, which is how a timed-out receive picks up where it
 * stopped.
 */
#include "online/lodestar_socket.h"

#include <cstring>

#include "platform/clock.h"

namespace kv {

namespace {
// The top byte is widened before the shift because a value of 0x80 or more would not fit a signed
// int.
uint32_t ReadLE32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

EasyLodestarSocket::EasyLodestarSocket(int type, uint32_t capacity) : EasySocket(type) {
  SetBufferSize(capacity);
}

void EasyLodestarSocket::SetBufferSize(uint32_t capacity) {
  // Below the length field the socket could not even read a frame's size.
  if (capacity < 4) capacity = 4;
  buffer_.assign(capacity, 0);
  // A leftover count would make the zeroed bytes pass for a received length of 0.
  receive_count_ = 0;
}

int EasyLodestarSocket::ReceiveMessage(void* dest, uint32_t dest_size, uint32_t* length, uint32_t* service,
                                       uint32_t* message, int ms) {
  double start = MonotonicSeconds();
  if (receive_count_ < 4) {
    int got = 0;
    int r = Receive(buffer_.data() + receive_count_, static_cast<int>(4 - receive_count_), &got, ms);
    if (r == ES_INCOMPLETE_RECV) {
      receive_count_ += static_cast<uint32_t>(got);
      return ES_TIMED_OUT;
    }
    if (r != ES_NO_ERROR) return r;
    receive_count_ += static_cast<uint32_t>(got);
  }
  double elapsed = (MonotonicSeconds() - start) * 1000.0;
  // Both steps share one limit: if the length took 3000 of 8000 ms, the rest gets 5000.
  int left = elapsed >= ms ? 0 : ms - static_cast<int>(elapsed);

  uint32_t len = ReadLE32(buffer_.data());
  // Checked before any more is received, since len bounds the writes into both buffer_ and dest.
  // The count stays at 4 on failure, so calling again gives the same error until the partial frame
  // is dropped.
  if (len > Capacity() || len > dest_size) return ES_LMSG_TOO_LARGE;
  if (len < kLodestarHeaderSize) return ES_INVALID_LMSG;

  if (receive_count_ < len) {
    int got = 0;
    int r = Receive(buffer_.data() + receive_count_, static_cast<int>(len - receive_count_), &got, left);
    if (r == ES_INCOMPLETE_RECV) {
      receive_count_ += static_cast<uint32_t>(got);
      return ES_TIMED_OUT;
    }
    if (r != ES_NO_ERROR) return r;
    receive_count_ += static_cast<uint32_t>(got);
  }
  if (length) *length = len;
  if (service) *service = ReadLE32(buffer_.data() + 4);
  if (message) *message = ReadLE32(buffer_.data() + 8);
  std::memcpy(dest, buffer_.data(), len);
  receive_count_ = 0;
  return ES_NO_ERROR;
}

}  // namespace kv
