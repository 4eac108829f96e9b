// Bytes from a Lodestar server: frames through the resumable receiver, then
// every reply body reader over what was received.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "online/lodestar_request.h"
#include "online/online_diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (kv::SetOnlineDiagnosticSink([](const std::string&) {}), true);
  (void)quiet;
  int fds[2];
  // The whole input is written before anything reads it, so a size beyond what the socket pair can
  // buffer would block the write for ever.
  if (size > 60000 || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  if (size && write(fds[1], data, size) != static_cast<ssize_t>(size)) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  // Ending the write side lets the receiver see end of stream after the last byte instead of
  // waiting for more.
  shutdown(fds[1], SHUT_WR);
  kv::EasyLodestarSocket s(kv::EasySocket::kStream, kv::kLodestarBufferSize);  // as the clients make it
  s.Attach(fds[0]);
  std::vector<uint8_t> dest(kv::kLodestarBufferSize);
  for (int i = 0; i < 64; ++i) {
    uint32_t len = 0, service = 0, message = 0;
    int r = s.ReceiveMessage(dest.data(), static_cast<uint32_t>(dest.size()), &len, &service, &message, 0);
    if (r != kv::ES_NO_ERROR) break;
    // The body starts after a 12-byte header, so a 40-byte message leaves 28 bytes. This relies on
    // ReceiveMessage not succeeding with len below 12, where the unsigned subtraction would wrap.
    kv::ReadBuffer body(dest.data() + 12, static_cast<int32_t>(len - 12));
    int count = kv::DirRequest::ReadReplyHeader(&body);
    kv::DirEntry e;
    // The count comes from the input, so the loop also stops at the first entry that cannot be
    // read.
    for (int n = 0; n < count && kv::DirRequest::ReadEntry(&body, &e); ++n) {
    }
    // A fresh reader starts at byte 12 again, because the first one has already moved through the
    // body.
    kv::ReadBuffer factory(dest.data() + 12, static_cast<int32_t>(len - 12));
    kv::FactoryRequest::ReadReply(&factory);
  }
  close(fds[1]);
  return 0;
}
