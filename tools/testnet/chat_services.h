// The test network's side of chat rooms: the directory server's room
// registrations, the factory's start-process requests, and the chat server
// processes the factory and the network start.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chat_server.h"
#include "test_network.h"

namespace kv {

// A chat server's registration frame. The entry's address is not taken
// from the frame: the directory puts the registering connection's own
// address there, so no server can list a room on somebody else's host.
bool ReadDirectoryRegistration(const uint8_t* frame, size_t length, TestDirectoryEntrySpec* entry);
void BuildDirectoryRegistrationReply(WriteBuffer& out, int16_t status);

struct FactoryStartRequest {
  std::string process;         // "KVChatServ"
  std::string extra;           // "-password ..." or empty
  std::string directory;       // "HOST:PORT" of the directory to register with
  std::string display_name;
  std::string path;
};
bool ReadFactoryStartRequest(const uint8_t* frame, size_t length, FactoryStartRequest* request);
// The password after "-password" on an extra command line (blanks between
// words are separators); false when the line holds anything else or the
// password would not be a safe command-line word.
bool PasswordFromCommandLine(const std::string& extra, std::string* password);

// A chat server process (the program kvchatserv).
struct ChatProcess {
  pid_t pid = -1;
  uint16_t port = 0;
};
// Starts `program` for `room` (argument vector, no shell; the password
// goes through the environment, out of the process list) and waits up to
// `ms` for it to report its port and, with `wait_listed`, its listing.
// False with a reason.
bool StartChatProcess(const std::string& program, const TestChatRoomConfig& room, ChatProcess* out, std::string* error,
                      int ms = 5000, bool wait_listed = true);
// Asks it to stop, then makes sure it has; reaps it.
void StopChatProcess(ChatProcess* process);

// The environment variable a chat server reads its room password from.
inline constexpr const char* kChatPasswordVariable = "KORVANE_CHAT_PASSWORD";

// The chat part of a running test network, driven by its serving thread.
class ChatNetwork {
 public:
  ~ChatNetwork() { StopAll(); }
  // Starts the configured rooms, registered with the directory on
  // `directory_port` (the serving thread must already run).
  bool StartRooms(const TestChatSpec& chat, uint16_t directory_port, std::string* error);
  // A registration from connection `fd`: listed under its peer's address,
  // answered in `out`. False when the frame is something else.
  bool DirectoryFrame(int fd, const uint8_t* frame, size_t length, WriteBuffer& out);
  // The registration of that connection ends with it.
  void ConnectionClosed(int fd);
  // The directory as listed now: the configured entries, then the rooms.
  TestDirectorySpec Listed(const TestDirectorySpec& base) const;
  // A start-process request: starts a chat server (when a program is set)
  // and answers with its port or a negative status.
  bool FactoryFrame(const TestChatSpec& chat, const uint8_t* frame, size_t length, WriteBuffer& out);
  void StopAll();

  uint16_t RoomPort(size_t index) const { return index < room_ports_.size() ? room_ports_[index] : 0; }
  int Started() const { return started_.load(); }

 private:
  std::vector<std::pair<int, TestDirectoryEntrySpec>> registrations_;
  std::vector<ChatProcess> processes_;       // started by the factory (serving thread)
  std::vector<ChatProcess> room_processes_;  // configured rooms (starting thread)
  std::vector<std::unique_ptr<TestChatServer>> servers_;
  std::vector<uint16_t> room_ports_;
  std::atomic<int> started_{0};
};

}  // namespace kv
