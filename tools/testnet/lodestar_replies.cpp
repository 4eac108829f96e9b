/*
 * Builds the answers of two framed services of the test network from the frame a client sent: a
 * directory listing for service 30, and a status with a port for service 10. Both builders let
 * OpenFrame check the header and leave the reader at the body, then read the request to its end
 * before writing any output. A false result means there is nothing to send. No state outlives a
 * call.
 */
#include <arpa/inet.h>

#include "online/lodestar_buffers.h"
#include "online/lodestar_socket.h"
#include "test_replies.h"

namespace kv {

namespace {

constexpr uint32_t kFactoryService = 10;
constexpr uint32_t kDirectoryService = 30;

// Reads the header of a whole frame; the reader is left at the body.
bool OpenFrame(const uint8_t* frame, size_t length, uint32_t service, uint32_t message, ReadBuffer& r) {
  // The upper bound also makes the cast to int32_t below lossless.
  if (length < kLodestarHeaderSize || length > kLodestarBufferSize) return false;
  r.Init(frame, static_cast<int32_t>(length));
  uint32_t len = 0, svc = 0, msg = 0;
  int ok = r.ReadLong(&len);
  ok &= r.ReadLong(&svc);
  ok &= r.ReadLong(&msg);
  if (!ok) return false;
  // The length field counts the header as well, so it has to equal the size of the whole frame.
  return len == length && svc == service && msg == message;
}

void WriteEntry(WriteBuffer& out, const TestDirectoryEntrySpec& e) {
  out.AppendByte(static_cast<uint8_t>(e.type));
  out.AppendWString(NarrowToWide(e.path));
  out.AppendWString(NarrowToWide(e.name));
  out.AppendWString(NarrowToWide(e.display_name));
  out.AppendLong(1000000000u);  // created
  out.AppendLong(1000000000u);  // touched
  // Type 'D' ends with one zero byte and has no address; other types go on with three strings and
  // an address block.
  if (e.type == 'D') {
    out.AppendByte(0);
    return;
  }
  for (int i = 0; i < 3; ++i) out.AppendWString(u"");
  in_addr ip{};
  inet_pton(AF_INET, e.address.c_str(), &ip);
  // Six is the size of what follows: two port bytes, high byte first, then four address bytes.
  // Port 27010 goes out as 0x69 0x82.
  out.AppendShort(6);
  uint8_t port_net[2] = {static_cast<uint8_t>(e.port >> 8), static_cast<uint8_t>(e.port & 0xFF)};
  out.Append(port_net, 2);
  out.Append(&ip.s_addr, 4);
  out.AppendShort(0);
}

}  // namespace

bool BuildDirectoryReply(const TestDirectorySpec& dir, const uint8_t* frame, size_t length, WriteBuffer& out) {
  ReadBuffer r;
  if (!OpenFrame(frame, length, kDirectoryService, 2, r)) return false;
  std::u16string path;
  uint8_t flags = 0;
  int ok = r.ReadWString(&path);
  ok &= r.ReadByte(&flags);
  if (!ok) return false;
  std::string wanted = WideToNarrow(path);

  BeginLodestarMessage(out, kDirectoryService, 3);
  out.AppendShort(static_cast<uint16_t>(dir.status));
  // The count stands before the entries but is known only after the loop, so its place is kept and
  // filled in later.
  uint32_t count_at = out.Length();
  out.AppendShort(0);
  uint16_t count = 0;
  if (dir.status == 0) {
    for (const auto& e : dir.entries) {
      // Paths must match exactly, case included. Stopping at 0xFFFF keeps the 16-bit count from
      // wrapping to 0.
      if (e.path != wanted || count == 0xFFFF) continue;
      WriteEntry(out, e);
      ++count;
    }
  }
  out.PutShort(count_at, count);
  FinishLodestarMessage(out);
  return out.Length() <= kLodestarBufferSize;
}

bool BuildFactoryReply(const TestFactorySpec& factory, const uint8_t* frame, size_t length, WriteBuffer& out) {
  ReadBuffer r;
  if (!OpenFrame(frame, length, kFactoryService, 2, r)) return false;
  std::u16string display, path;
  uint8_t flag = 0;
  uint16_t name_len = 0;
  // Process name and the narrow strings are skipped by their lengths; only
  // a complete request is answered.
  int ok = r.ReadShort(&name_len);
  // name_len serves three strings in turn, so each length must be read right before its own skip.
  ok &= r.Skip(name_len);
  ok &= r.ReadByte(&flag);
  ok &= r.ReadShort(&name_len);
  ok &= r.Skip(name_len);
  ok &= r.Skip(4);
  ok &= r.ReadShort(&name_len);
  ok &= r.Skip(name_len);
  ok &= r.ReadWString(&display);
  ok &= r.ReadWString(&path);
  if (!ok) return false;
  BeginLodestarMessage(out, kFactoryService, 1);
  out.AppendShort(static_cast<uint16_t>(factory.status));
  out.AppendByte(1);
  out.AppendShort(factory.started_port);
  FinishLodestarMessage(out);
  return true;
}

}  // namespace kv
