// A chat room's server for the test network: Lodestar chat messages over
// TCP (login with an optional room password, lines relayed to everyone in
// the room, user lists as people come and go) and the room query and user
// search datagrams over UDP on the same port number. One server is one
// room; it registers with a directory server and stays listed while its
// registration connection is open. Runs on its own thread; the program
// kvchatserv runs one as a process.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kv {

class ReadBuffer;
class WriteBuffer;

struct TestChatRoomConfig {
  std::string name = "Lobby";
  uint16_t port = 0;        // TCP and UDP; 0: an ephemeral port
  std::string password;     // empty: anyone may enter
  // Registration: "A.B.C.D:PORT" of a directory server (empty: not listed)
  // and the directory path the room goes under.
  std::string directory;
  std::string path = "/Korvane/Public";
  int max_users = 128;

  // Faults, for the tests of a client's recovery: what the server does
  // right after each successful login.
  enum class Fault {
    kNone,
    kClose,          // closes the connection
    kOversized,      // sends a frame longer than any client buffer
    kGarbage,        // sends a length field below the header size
    kHalfFrame,      // sends half a frame and then nothing
    kHalfFrameClose,  // sends half a frame and closes
    // Sends 10 users-added frames of 500 users each: 3,000 ids, the rest
    // repeats, every name with a bell and a line end in it.
    kUserFlood
  };
  Fault fault = Fault::kNone;
  // An older launcher is in the room: each new user is told of it with its
  // name widened byte by byte by sign extension (Latin-1 "J\xfcrgen"), then
  // gets its Latin-1 line "Gr\xfc\xdf" "e" and a server error text holding a
  // terminal control sequence.
  bool legacy_peer = false;
};

// The older launcher's id, name and line in a legacy_peer room.
inline constexpr int32_t kLegacyPeerId = 0x7FFF0001;
inline constexpr const char* kLegacyPeerName = "J\xfcrgen";
inline constexpr const char* kLegacyPeerLine = "Gr\xfc\xdf" "e\r\n";
inline constexpr const char* kLegacyServerError = "closing \x1b[2J\xc2\x9b" "5m";

// The directory registration every chat server sends (service 30, message
// 20; the reply is message 21 with an int16 status): wide path, wide
// service name, wide display name, uint16 port.
inline constexpr uint32_t kDirectoryRegister = 20;
inline constexpr uint32_t kDirectoryRegisterReply = 21;
void BuildDirectoryRegistration(WriteBuffer& out, const std::string& path, const std::string& display_name,
                                uint16_t port);

class TestChatServer {
 public:
  explicit TestChatServer(TestChatRoomConfig room_config);
  ~TestChatServer();
  TestChatServer(const TestChatServer&) = delete;
  TestChatServer& operator=(const TestChatServer&) = delete;

  // Binds, registers with the directory when one is named (waiting up to
  // two seconds for its answer) and starts serving. False with Error().
  bool Start();
  // Called by Start() once the sockets are bound, before the registration.
  std::function<void(uint16_t port)> on_listening;
  // Closes every connection and the sockets; the port is free again.
  void Stop();
  bool Running() const { return thread_.joinable(); }
  const std::string& Error() const { return error_; }
  const TestChatRoomConfig& Spec() const { return config_; }
  uint16_t Port() const { return port_; }

  // Logged-in users, lines relayed, and whether the directory registration
  // connection has closed (the room is no longer listed).
  int Users() const { return users_.load(); }
  int LinesRelayed() const { return lines_.load(); }
  int Logins() const { return logins_.load(); }
  bool DirectoryLost() const { return directory_lost_.load(); }

  struct Impl;

 private:
  bool Register();

  TestChatRoomConfig config_;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::string error_;
  uint16_t port_ = 0;
  std::atomic<int> users_{0}, lines_{0}, logins_{0};
  std::atomic<bool> directory_lost_{false};
};

// What a room does with the bytes it receives, without sockets: the
// serving thread drives it, and so do the fuzzers.
class ChatRoomLogic {
 public:
  struct Out {
    int client;                  // connection the bytes go to
    std::vector<uint8_t> bytes;
    bool close_after = false;    // the connection closes once they are out
  };
  explicit ChatRoomLogic(const TestChatRoomConfig& room_config) : config_(room_config) {}
  // One whole frame (header included) from a connection.
  void Frame(int client, const uint8_t* frame, size_t length, std::vector<Out>* out);
  // The connection is gone; the others hear that its user left.
  void Disconnected(int client, std::vector<Out>* out);
  // A room query or user search datagram; false when it gets no answer.
  bool Datagram(const uint8_t* data, size_t length, std::vector<uint8_t>* reply) const;
  int Users() const { return static_cast<int>(users_.size()); }
  int Lines() const { return lines_; }
  int Logins() const { return logins_; }

 private:
  struct User {
    int client;
    int32_t id;
    std::string name;
  };
  const User* Find(int client) const;
  void Login(int client, ReadBuffer& body, std::vector<Out>* out);

  const TestChatRoomConfig& config_;
  std::vector<User> users_;
  int32_t next_id_ = 1;
  int lines_ = 0;
  int logins_ = 0;
};

}  // namespace kv
