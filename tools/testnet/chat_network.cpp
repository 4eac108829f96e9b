/*
 * Runs the chat side of the test network: rooms set up in advance, the directory's live
 * registrations, and rooms started on request. StartRooms puts rooms in child processes when a
 * program is given and on threads of this process otherwise, noting their ports either way.
 * DirectoryFrame and FactoryFrame each try one frame and return false, with the output untouched,
 * when it is not their kind. A registration is keyed by its connection's descriptor, so
 * ConnectionClosed removes the room from what Listed returns.
 */
#include <arpa/inet.h>
#include <sys/socket.h>

#include "chat_services.h"
#include "online/chat_room.h"
#include "online/lodestar_buffers.h"
#include "online/lodestar_request.h"

namespace kv {

namespace {

// The loopback text stands when getpeername fails, so the result is not empty in that case.
std::string PeerAddress(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  char text[INET_ADDRSTRLEN] = "127.0.0.1";
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

void FactoryReply(WriteBuffer& out, int16_t status, uint16_t port) {
  out.Reset();
  BeginLodestarMessage(out, kFactoryService, 1);
  out.AppendShort(static_cast<uint16_t>(status));
  out.AppendByte(1);
  out.AppendShort(port);
  FinishLodestarMessage(out);
}

}  // namespace

bool ChatNetwork::StartRooms(const TestChatSpec& chat, uint16_t directory_port, std::string* error) {
  for (const TestChatRoomConfig& room_config : chat.rooms) {
    TestChatRoomConfig room = room_config;
    // A nonzero directory port overrides whatever directory the room's own configuration names.
    if (directory_port) room.directory = "127.0.0.1:" + std::to_string(directory_port);
    if (!chat.program.empty()) {
      ChatProcess p;
      // Rooms started before a failure stay recorded, so StopAll is still needed to end them.
      if (!StartChatProcess(chat.program, room, &p, error)) return false;
      room_processes_.push_back(p);
      room_ports_.push_back(p.port);
    } else {
      auto server = std::make_unique<TestChatServer>(room);
      if (!server->Start()) {
        *error = "room " + room.name + ": " + server->Error();
        return false;
      }
      room_ports_.push_back(server->Port());
      servers_.push_back(std::move(server));
    }
  }
  return true;
}

bool ChatNetwork::DirectoryFrame(int fd, const uint8_t* frame, size_t length, WriteBuffer& out) {
  TestDirectoryEntrySpec entry;
  if (!ReadDirectoryRegistration(frame, length, &entry)) return false;
  // The listed address comes from the connection, replacing anything the registration left in this
  // field.
  entry.address = PeerAddress(fd);
  ConnectionClosed(fd);  // a second registration on one connection replaces the first
  registrations_.emplace_back(fd, entry);
  BuildDirectoryRegistrationReply(out, 0);
  return true;
}

void ChatNetwork::ConnectionClosed(int fd) {
  for (size_t i = 0; i < registrations_.size(); ++i) {
    if (registrations_[i].first == fd) {
      registrations_.erase(registrations_.begin() + static_cast<long>(i));
      return;
    }
  }
}

TestDirectorySpec ChatNetwork::Listed(const TestDirectorySpec& base) const {
  TestDirectorySpec listed = base;
  for (const auto& [fd, entry] : registrations_) listed.entries.push_back(entry);
  return listed;
}

bool ChatNetwork::FactoryFrame(const TestChatSpec& chat, const uint8_t* frame, size_t length, WriteBuffer& out) {
  FactoryStartRequest request;
  if (!ReadFactoryStartRequest(frame, length, &request)) return false;
  TestChatRoomConfig room;
  room.name = request.display_name;
  room.path = request.path;
  room.directory = request.directory;
  uint32_t address = 0;
  uint16_t port = 0;
  int16_t status = 2;
  // The first check that fails picks the status, and no process is started then. A 300-byte name
  // with a valid process name, command line and directory gives -5. PasswordFromCommandLine also
  // fills in the room's password on the way.
  if (request.process != kChatProcessName) status = -2;
  else if (!PasswordFromCommandLine(request.extra, &room.password)) status = -3;
  else if (!ParseRoomAddress(request.directory, &address, &port)) status = -4;
  else if (room.name.empty() || room.path.empty() || room.name.size() > 255) status = -5;
  else if (started_.load() >= chat.max_started) status = -6;
  if (status == 2) {
    ChatProcess p;
    std::string error;
    // Only the port is awaited: the room registers with a directory that
    // may be this very thread.
    if (StartChatProcess(chat.program, room, &p, &error, 5000, false)) {
      processes_.push_back(p);
      // StopAll does not lower this count, so max_started limits the rooms started in total and
      // not those running at once.
      ++started_;
      FactoryReply(out, 2, p.port);
      return true;
    }
    status = -1;
  }
  FactoryReply(out, status, 0);
  return true;
}

void ChatNetwork::StopAll() {
  for (auto& server : servers_) server->Stop();
  servers_.clear();
  // Each call can wait about two seconds (200 polls of 10 ms) before it kills, one process after
  // another.
  for (ChatProcess& p : processes_) StopChatProcess(&p);
  processes_.clear();
  for (ChatProcess& p : room_processes_) StopChatProcess(&p);
  room_processes_.clear();
  registrations_.clear();
}

}  // namespace kv
