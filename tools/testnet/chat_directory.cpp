/*
 * Reads and builds the messages of the chat directory and the room factory. Both readers first
 * pass the frame through OpenFrame, which checks the header and leaves a reader on the body, and
 * then take the fields in their fixed order. PasswordFromCommandLine handles the extra text of a
 * factory request afterwards, as a separate step.
 */
#include "chat_services.h"

#include "online/lodestar_buffers.h"
#include "online/lodestar_request.h"
#include "online/lodestar_socket.h"
#include "online/chat_room.h"
#include "test_network.h"

namespace kv {

namespace {

bool OpenFrame(const uint8_t* frame, size_t length, uint32_t service, uint32_t message, ReadBuffer* body) {
  if (!frame || length < kLodestarHeaderSize || length > kLodestarBufferSize) return false;
  ReadBuffer r(frame, static_cast<int32_t>(length));
  uint32_t len = 0, svc = 0, msg = 0;
  r.ReadLong(&len);
  r.ReadLong(&svc);
  r.ReadLong(&msg);
  // The length in the header must equal the bytes received, so a cut or overlong frame is refused
  // before its body is read.
  if (len != length || svc != service || msg != message) return false;
  body->Init(frame + kLodestarHeaderSize, static_cast<int32_t>(length - kLodestarHeaderSize));
  return true;
}

// A 16-bit byte count followed by the bytes. The count is checked against what remains before
// copying, so one that runs past the end fails.
bool ReadNarrow(ReadBuffer& r, std::string* out) {
  uint16_t n = 0;
  if (!r.ReadShort(&n) || r.Remaining() < n) return false;
  out->assign(reinterpret_cast<const char*>(r.Current()), n);
  return r.Skip(n) != 0;
}

}  // namespace

bool ReadDirectoryRegistration(const uint8_t* frame, size_t length, TestDirectoryEntrySpec* entry) {
  ReadBuffer r;
  if (!OpenFrame(frame, length, kDirectoryService, kDirectoryRegister, &r)) return false;
  std::u16string path, name, display;
  uint16_t port = 0;
  int ok = r.ReadWString(&path);
  ok &= r.ReadWString(&name);
  ok &= r.ReadWString(&display);
  ok &= r.ReadShort(&port);
  // The name may be empty, but path, display name and port may not. entry is filled only after
  // this test, so a refused frame leaves it unchanged.
  if (!ok || port == 0 || path.empty() || display.empty()) return false;
  entry->type = 'S';
  entry->path = WideToNarrow(path);
  entry->name = WideToNarrow(name);
  entry->display_name = WideToNarrow(display);
  entry->port = port;
  return true;
}

void BuildDirectoryRegistrationReply(WriteBuffer& out, int16_t status) {
  out.Reset();
  BeginLodestarMessage(out, kDirectoryService, kDirectoryRegisterReply);
  out.AppendShort(static_cast<uint16_t>(status));
  FinishLodestarMessage(out);
}

bool ReadFactoryStartRequest(const uint8_t* frame, size_t length, FactoryStartRequest* request) {
  ReadBuffer r;
  if (!OpenFrame(frame, length, kFactoryService, 2, &r)) return false;
  // flag and value are read only to move on to the next field.
  uint8_t flag = 0;
  uint32_t value = 0;
  std::u16string display, path;
  int ok = ReadNarrow(r, &request->process);
  ok &= r.ReadByte(&flag);
  ok &= ReadNarrow(r, &request->extra);
  ok &= r.ReadLong(&value);
  ok &= ReadNarrow(r, &request->directory);
  ok &= r.ReadWString(&display);
  ok &= r.ReadWString(&path);
  // On failure the request may already hold some fields, so callers must not use it.
  if (!ok) return false;
  request->display_name = WideToNarrow(display);
  request->path = WideToNarrow(path);
  return true;
}

// Splits on spaces, ignoring repeats. Empty text is accepted as no password; "-password" alone or
// with two words after it is refused, and password is then left empty.
bool PasswordFromCommandLine(const std::string& extra, std::string* password) {
  password->clear();
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < extra.size()) {
    size_t start = extra.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    size_t end = extra.find(' ', start);
    if (end == std::string::npos) end = extra.size();
    words.push_back(extra.substr(start, end - start));
    pos = end;
  }
  if (words.empty()) return true;
  if (words.size() != 2 || words[0] != "-password" || !ValidRoomPassword(words[1])) return false;
  *password = words[1];
  return true;
}

}  // namespace kv
