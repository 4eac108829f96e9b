// A stream socket that receives whole length-prefixed Lodestar frames
// (uint32 length, uint32 service type, uint32 message type, body) into its
// own buffer. A frame that arrives in parts is resumed by the next call.
#pragma once
#include <cstdint>
#include <vector>

#include "online/easy_socket.h"

namespace kv {

inline constexpr uint32_t kLodestarHeaderSize = 12;
inline constexpr uint32_t kLodestarBufferSize = 0x8000;

class EasyLodestarSocket : public EasySocket {
 public:
  EasyLodestarSocket(int type = kStream, uint32_t capacity = kLodestarBufferSize);

  // Replaces the buffer; anything received so far is lost.
  void SetBufferSize(uint32_t capacity);
  uint32_t Capacity() const { return static_cast<uint32_t>(buffer_.size()); }
  uint32_t ReceiveCount() const { return receive_count_; }
  // Forgets a half-received frame (its connection is being replaced).
  void DiscardPartial() { receive_count_ = 0; }

  // Receives one frame within `ms`. On success the whole frame (header
  // included) is copied to `dest`, which holds `dest_size` bytes. Returns
  // ES_TIMED_OUT while the frame is incomplete, ES_LMSG_TOO_LARGE or
  // ES_INVALID_LMSG for a length field the frame cannot have; after those
  // the stream is out of step and the owner drops the connection.
  int ReceiveMessage(void* dest, uint32_t dest_size, uint32_t* length, uint32_t* service,
                     uint32_t* message, int ms);

 private:
  std::vector<uint8_t> buffer_;
  uint32_t receive_count_ = 0;
};

}  // namespace kv
