// One-shot request/reply exchanges with Lodestar servers: connect, send a
// finished frame, receive the reply frame and check its service and message
// type, with up to three attempts on fresh connections.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "online/lodestar_buffers.h"
#include "online/lodestar_socket.h"

namespace kv {

inline constexpr uint32_t kFactoryService = 10;
inline constexpr uint32_t kDirectoryService = 30;
inline constexpr uint32_t kChatService = 50;

class LodestarRequest {
 public:
  LodestarRequest(const std::string& host = {}, int port = 0);
  virtual ~LodestarRequest() = default;

  void SetTarget(const std::string& host, int port);
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  uint32_t Address() const { return address_; }  // network order; 0 when unresolved

  // Returns 1 with `reader` at the reply body, else 0 (diagnostic lines
  // written). expected_message 0 accepts any message type; so does
  // expected_service 0 for the service.
  int Exchange(const WriteBuffer& request, uint32_t expected_service, uint32_t expected_message, ReadBuffer* reader);

  // Time limits of each attempt (tests shorten them).
  int connect_ms = 5000;
  int send_ms = 1000;
  int receive_ms = 8000;

 private:
  std::string host_;
  int port_ = 0;
  uint32_t address_ = 0;
  std::vector<uint8_t> reply_;
};

// One entry of a directory listing. Strings point nowhere: they are copied;
// `data` points into the request's reply buffer.
struct DirEntry {
  uint8_t type = 0;  // 'D' directory, 'S' service
  std::u16string path;
  std::u16string name;
  std::u16string display_name;
  uint32_t created = 0;
  uint32_t touched = 0;
  uint16_t port = 0;         // host order
  uint32_t address_net = 0;  // IPv4, network order
  uint16_t data_length = 0;
  const uint8_t* data = nullptr;
};

class DirRequest : public LodestarRequest {
 public:
  using LodestarRequest::LodestarRequest;
  // Number of entries that follow in `reader` (0 on any failure).
  int GetDirectory(const std::u16string& path, ReadBuffer* reader);
  // 1 when a whole entry was read.
  static int ReadEntry(ReadBuffer* reader, DirEntry* entry);
  // The status and count at the start of a reply body: the count, or 0
  // with a diagnostic line.
  static int ReadReplyHeader(ReadBuffer* reader);
};

class FactoryRequest : public LodestarRequest {
 public:
  using LodestarRequest::LodestarRequest;
  // The port of the started process (1..65535), or 0.
  int StartProcess(const std::string& process_name, const std::string& directory_address,
                   const std::u16string& directory_path, const std::u16string& display_name,
                   const std::string& extra_command_line);
  // The port from a reply body, or 0 with a diagnostic line.
  static int ReadReply(ReadBuffer* reader);
};

// The launcher's one directory request, retargeted before each use.
DirRequest& TheDirRequest();

}  // namespace kv
