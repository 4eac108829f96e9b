// A bare datagram client for talking to test servers in tests.
#pragma once
#include <string>
#include <vector>

#include "online/easy_socket.h"
#include "online/message_buffer.h"

namespace kv {

// Sends `request` to 127.0.0.1:port and waits up to `ms` for one reply,
// which is left in `reply` ready for reading. False when nothing came.
inline bool Probe(uint16_t port, const std::vector<uint8_t>& request, CMessageBuffer& reply, int ms = 2000) {
  EasySocket s(EasySocket::kDatagram);
  uint32_t lo = 0;
  EsResolve("127.0.0.1", &lo);
  if (s.SendTo(request.data(), static_cast<int>(request.size()), EsMakeAddress(lo, port), ms) != ES_NO_ERROR)
    return false;
  int len = 0;
  if (s.ReceiveFrom(reply.Data(), reply.MaxSize(), static_cast<sockaddr_in*>(nullptr), &len, ms) != ES_NO_ERROR)
    return false;
  reply.SetCurSize(len);
  reply.BeginReading();
  return true;
}

inline std::vector<uint8_t> Query(const std::string& word) {
  std::vector<uint8_t> q(word.size() + 5, 0);
  for (size_t i = 0; i < 4; ++i) q[i] = 0xFF;
  for (size_t i = 0; i < word.size(); ++i) q[4 + i] = static_cast<uint8_t>(word[i]);
  return q;
}

}  // namespace kv
