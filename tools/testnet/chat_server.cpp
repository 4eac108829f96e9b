/*
 * Serves one chat room over TCP and UDP on loopback. ChatRoomLogic holds the rules and touches no
 * socket: it takes frames and datagrams and returns the bytes to send, addressed by connection.
 * Serve owns the sockets on its own thread, cuts the TCP stream into frames, passes them to the
 * logic and delivers the results. Start must bind the port before Register can announce it, and
 * the thread starts last; from then on the two sides share atomic counters and the stop flag, and
 * Stop joins the thread before the sockets go.
 */
#include "chat_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "base/utf8.h"
#include "online/chat_client.h"
#include "online/chat_room.h"
#include "online/lodestar_buffers.h"
#include "online/lodestar_request.h"
#include "online/lodestar_socket.h"
#include "platform/text_util.h"

namespace kv {

namespace {

constexpr size_t kRelayedTextMax = 1024;
// Bytes that may wait for one slow reader, 4 MiB (4 x 1,048,576); a connection above it is closed.
constexpr size_t kPendingOutMax = 4u << 20;
constexpr size_t kMaxConnections = 256;

std::vector<uint8_t> Bytes(const WriteBuffer& b) { return std::vector<uint8_t>(b.Data(), b.Data() + b.Length()); }

// Status 0 comes with the new user's id; the refusals in Login pass id 0.
std::vector<uint8_t> LoginReply(int16_t status, int32_t id) {
  WriteBuffer b(64);
  BeginLodestarMessage(b, kChatService, kChatLoginReply);
  b.AppendShort(static_cast<uint16_t>(status));
  b.AppendLong(static_cast<uint32_t>(id));
  FinishLodestarMessage(b);
  return Bytes(b);
}

// The fault frames stand for servers that break a connection soon after
// a login.
std::vector<uint8_t> FaultBytes(TestChatRoomConfig::Fault fault) {
  // The first four bytes are the little-endian frame length. kOversized declares 0x100000 =
  // 1,048,576 bytes, kGarbage declares 5, less than a header, and the half frames declare 100 but
  // supply 20. kClose has no bytes and falls to the default.
  switch (fault) {
    case TestChatRoomConfig::Fault::kOversized: return {0x00, 0x00, 0x10, 0x00, 50, 0, 0, 0, 7, 0, 0, 0, 1, 2, 3, 4};
    case TestChatRoomConfig::Fault::kGarbage: return {5, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0};
    case TestChatRoomConfig::Fault::kHalfFrame:
    case TestChatRoomConfig::Fault::kHalfFrameClose:
      return {100, 0, 0, 0, 50, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 'h', 'i'};
    default: return {};
  }
}

bool SafeName(std::string_view name) {
  if (name.empty()) return false;
  // Read as unsigned, bytes from 0x80 up are not below 0x20, so UTF-8 names pass while control
  // bytes and DEL are refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

void BuildDirectoryRegistration(WriteBuffer& out, const std::string& path, const std::string& display_name,
                                uint16_t port) {
  out.Reset();
  BeginLodestarMessage(out, kDirectoryService, kDirectoryRegister);
  out.AppendWString(NarrowToWide(path));
  out.AppendWString(NarrowToWide(kChatProcessName));
  out.AppendWString(NarrowToWide(display_name));
  out.AppendShort(port);
  FinishLodestarMessage(out);
}

// --- The room's rules ---

const ChatRoomLogic::User* ChatRoomLogic::Find(int client) const {
  for (const User& u : users_)
    if (u.client == client) return &u;
  return nullptr;
}

// Handles a login or a line of text; anything malformed or of another kind is dropped without an
// answer. The results are appended to `out`, which the caller sends.
void ChatRoomLogic::Frame(int client, const uint8_t* frame, size_t length, std::vector<Out>* out) {
  if (!frame || length < kLodestarHeaderSize || length > kLodestarBufferSize) return;
  ReadBuffer header(frame, static_cast<int32_t>(length));
  uint32_t len = 0, service = 0, message = 0;
  header.ReadLong(&len);
  header.ReadLong(&service);
  header.ReadLong(&message);
  if (len != length || service != kChatService) return;
  ReadBuffer body(frame + kLodestarHeaderSize, static_cast<int32_t>(length - kLodestarHeaderSize));
  if (message == kChatLogin) {
    Login(client, body, out);
    return;
  }
  if (message != kChatData) return;
  const User* from = Find(client);
  int32_t claimed = 0;
  int16_t tag = 0;
  // A connection that has not logged in has no user here, so its text goes nowhere.
  if (!from || !body.ReadLong(&claimed) || !body.ReadShort(&tag) || tag != kChatTagText) return;
  const uint8_t* text = nullptr;
  int32_t count = 0;
  body.Rest(&text, &count);
  // Longer text is cut, not refused: 1500 bytes become 1024.
  if (static_cast<size_t>(count) > kRelayedTextMax) count = kRelayedTextMax;
  // The sender is the connection's user, whatever the message claims.
  WriteBuffer b(256);
  BuildChatData(b, from->id, std::string_view(reinterpret_cast<const char*>(text), text ? count : 0));
  // The sender is in the list as well and so gets its own line back.
  for (const User& u : users_) out->push_back({u.client, Bytes(b)});
  ++lines_;
}

// Checks run in a fixed order: name, password, then room for one more. The first failure is
// answered and leaves the room unchanged, so the client can try again on the same connection. A
// login from a connection that already has a user is ignored.
void ChatRoomLogic::Login(int client, ReadBuffer& body, std::vector<Out>* out) {
  if (Find(client)) return;
  std::u16string wide;
  uint8_t flag = 0;
  // The flag's value is not used; it is read to reach the password behind it.
  if (!body.ReadWString(&wide) || !body.ReadByte(&flag)) {
    out->push_back({client, LoginReply(-3, 0)});
    return;
  }
  std::string password;
  bool has_password = false;
  uint16_t password_length = 0;
  // A password whose stated length exceeds the remaining bytes counts as absent, which matters
  // only when the room has one.
  if (body.ReadShort(&password_length) && body.Remaining() >= password_length) {
    password.assign(reinterpret_cast<const char*>(body.Current()), password_length);
    has_password = true;
  }
  // The name is cut to kChatNameSize - 1 UTF-16 units before it is checked, so the check sees the
  // name that others will get.
  if (wide.size() >= kChatNameSize) wide.resize(kChatNameSize - 1);
  const std::string name = WideToNarrow(wide);
  if (!SafeName(name)) {
    out->push_back({client, LoginReply(-2, 0)});
    return;
  }
  if (!config_.password.empty() && (!has_password || password != config_.password)) {
    out->push_back({client, LoginReply(kChatNeedsPassword, 0)});
    return;
  }
  // Tested after the password, so a wrong password in a full room is answered with
  // kChatNeedsPassword and not -1.
  if (static_cast<int>(users_.size()) >= config_.max_users) {
    out->push_back({client, LoginReply(-1, 0)});
    return;
  }
  // Ids count up from 1 and are not reused when a user leaves, so a late message cannot be
  // credited to a newcomer.
  const User me{client, next_id_++, name};
  ++logins_;
  out->push_back({client, LoginReply(0, me.id)});

  WriteBuffer list(256);
  BeginLodestarMessage(list, kChatService, kChatUserList);
  // The newcomer is not in users_ yet, so this list holds just the others. If two users are
  // present, the third gets a list of 2, and each of the two gets a users-added frame with 1
  // entry.
  list.AppendShort(static_cast<uint16_t>(users_.size()));
  for (const User& u : users_) {
    list.AppendLong(static_cast<uint32_t>(u.id));
    list.AppendWString(NarrowToWide(u.name));
  }
  FinishLodestarMessage(list);
  out->push_back({client, Bytes(list)});

  WriteBuffer added(256);
  BeginLodestarMessage(added, kChatService, kChatUsersAdded);
  added.AppendShort(1);
  added.AppendLong(static_cast<uint32_t>(me.id));
  added.AppendWString(NarrowToWide(me.name));
  FinishLodestarMessage(added);
  for (const User& u : users_) out->push_back({u.client, Bytes(added)});
  // Added after both loops; done earlier, the newcomer would be in its own list and hear of its
  // own arrival.
  users_.push_back(me);

  if (config_.legacy_peer) {
    WriteBuffer old(256);
    BeginLodestarMessage(old, kChatService, kChatUsersAdded);
    old.AppendShort(1);
    old.AppendLong(static_cast<uint32_t>(kLegacyPeerId));
    std::u16string widened;
    // Each byte is sign-extended: 'J' stays 0x004A, while 0xFC is -4 as a signed char and becomes
    // 0xFFFC.
    for (const char* c = kLegacyPeerName; *c; ++c)
      widened.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(*c))));
    old.AppendWString(widened);
    FinishLodestarMessage(old);
    out->push_back({client, Bytes(old)});
    WriteBuffer line(256);
    BuildChatData(line, kLegacyPeerId, kLegacyPeerLine);
    out->push_back({client, Bytes(line)});
    WriteBuffer error(256);
    BeginLodestarMessage(error, kChatService, kChatData);
    error.AppendLong(0);
    error.AppendShort(static_cast<uint16_t>(kChatTagError));
    error.Append(kLegacyServerError, static_cast<uint32_t>(std::strlen(kLegacyServerError)));
    FinishLodestarMessage(error);
    out->push_back({client, Bytes(error)});
  }

  using Fault = TestChatRoomConfig::Fault;
  if (config_.fault == Fault::kNone) return;
  if (config_.fault == Fault::kUserFlood) {
    for (int f = 0; f < 10; ++f) {
      WriteBuffer flood(16384);
      BeginLodestarMessage(flood, kChatService, kChatUsersAdded);
      flood.AppendShort(500);
      for (int i = 0; i < 500; ++i) {
        // Ten frames of 500 make 5000 entries. Frames 0 to 5 cover n = 0 to 2999, and frames 6 to
        // 9 repeat 0 to 1999, so ids run from 100000 to 102999.
        const int n = (f * 500 + i) % 3000;
        flood.AppendLong(static_cast<uint32_t>(100000 + n));
        flood.AppendWString(NarrowToWide("u\a" + std::to_string(n) + "\r\n"));
      }
      FinishLodestarMessage(flood);
      out->push_back({client, Bytes(flood)});
    }
    return;
  }
  std::vector<uint8_t> bad = FaultBytes(config_.fault);
  if (!bad.empty()) out->push_back({client, std::move(bad)});
  if (config_.fault == Fault::kClose || config_.fault == Fault::kHalfFrameClose) {
    // An entry without bytes carries the close request, behind any half frame queued above, so
    // those bytes go out first.
    out->push_back({client, {}, true});
  }
}

// The user is erased before the notices are built, so none is addressed to the closed connection.
// A connection that never logged in produces no notice.
void ChatRoomLogic::Disconnected(int client, std::vector<Out>* out) {
  for (size_t i = 0; i < users_.size(); ++i) {
    if (users_[i].client != client) continue;
    const int32_t id = users_[i].id;
    users_.erase(users_.begin() + static_cast<long>(i));
    WriteBuffer removed(64);
    BeginLodestarMessage(removed, kChatService, kChatUsersRemoved);
    removed.AppendShort(1);
    removed.AppendLong(static_cast<uint32_t>(id));
    FinishLodestarMessage(removed);
    for (const User& u : users_) out->push_back({u.client, Bytes(removed)});
    return;
  }
}

bool ChatRoomLogic::Datagram(const uint8_t* data, size_t length, std::vector<uint8_t>* reply) const {
  uint16_t tag = 0;
  if (ParseRoomQuery(data, length, &tag)) {
    // The tag is echoed and the user count follows, both low byte first: 300 users are sent as
    // 0x2C, 0x01.
    const auto n = static_cast<uint16_t>(users_.size());
    *reply = {3, 1, 2, static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>(tag >> 8),
              static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), 0, 0};
    return true;
  }
  std::string wanted;
  if (ParseUserSearch(data, length, &tag, &wanted)) {
    // The first match in order of arrival answers. Without one the search gets no reply at all.
    for (const User& u : users_) {
      if (!EqualFolded(u.name, wanted)) continue;
      *reply = {3, 1, 4, static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>(tag >> 8), 0};
      return true;
    }
  }
  return false;
}

// --- Sockets ---

struct TestChatServer::Impl {
  struct Conn {
    // `in` keeps received bytes until a whole frame is there; `out` keeps what the socket has not
    // taken yet.
    std::vector<uint8_t> in, out;
    bool close_after = false;
  };
  // The room keeps a reference to this configuration, so it must outlive the Impl; Start passes
  // the server's own member.
  explicit Impl(const TestChatRoomConfig& room_config) : room(room_config) {}
  ~Impl() {
    // Closes descriptors the serving thread uses, so that thread must have ended first.
    for (auto& [fd, c] : conns) ::close(fd);
    for (int fd : {listener, udp, wake[0], wake[1]})
      if (fd >= 0) ::close(fd);
  }

  ChatRoomLogic room;
  int listener = -1, udp = -1;
  int wake[2] = {-1, -1};
  std::unique_ptr<EasyLodestarSocket> directory;
  std::map<int, Conn> conns;
  std::atomic<bool> stop{false};
};

TestChatServer::TestChatServer(TestChatRoomConfig room_config) : config_(std::move(room_config)) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here.
TestChatServer::~TestChatServer() { Stop(); }

namespace {

// Opens a non-blocking loopback socket. With port 0 the system picks one, and getsockname reports
// it through `bound`; on failure `bound` is left as it was.
int Bind(int type, uint16_t port, uint16_t* bound) {
  int s = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  if (type == SOCK_STREAM) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && ::listen(s, 32) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return s;
}

// Sends what the connection has waiting; false when it is broken.
bool Flush(int fd, TestChatServer::Impl::Conn& c) {
  while (!c.out.empty()) {
    ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    // A full socket buffer is not an error: the rest stays in `out`, and Serve asks poll for
    // POLLOUT while anything is there.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.out.erase(c.out.begin(), c.out.begin() + n);
  }
  return true;
}

void Serve(TestChatServer::Impl& s, std::atomic<int>& users, std::atomic<int>& lines, std::atomic<int>& logins,
           std::atomic<bool>& directory_lost) {
  // Connections to close are collected here and closed at the end of a round, because the loops
  // still hold references into conns. Closing late also keeps a descriptor number from being
  // reused while this round's poll results name it.
  std::vector<int> closing;
  // Counters are published before any answer leaves, so that whoever got
  // an answer finds them up to date.
  auto deliver = [&](std::vector<ChatRoomLogic::Out>& outs) {
    users = s.room.Users();
    lines = s.room.Lines();
    logins = s.room.Logins();
    for (auto& o : outs) {
      auto it = s.conns.find(o.client);
      if (it == s.conns.end()) continue;
      auto& c = it->second;
      c.out.insert(c.out.end(), o.bytes.begin(), o.bytes.end());
      if (o.close_after) c.close_after = true;
      // The limit is tested before sending, so a connection that exceeds it is dropped without
      // another attempt.
      if (c.out.size() > kPendingOutMax || !Flush(o.client, c)) closing.push_back(o.client);
      else if (c.close_after && c.out.empty()) closing.push_back(o.client);
    }
    outs.clear();
  };
  auto close_all_pending = [&] {
    // Telling the others that a user left can fail on further connections, which deliver adds to
    // this list; the loop runs until none are left.
    while (!closing.empty()) {
      int fd = closing.back();
      closing.pop_back();
      // One descriptor may be queued more than once in a round; later mentions are skipped.
      if (!s.conns.count(fd)) continue;
      ::close(fd);
      s.conns.erase(fd);
      std::vector<ChatRoomLogic::Out> outs;
      s.room.Disconnected(fd, &outs);
      deliver(outs);
    }
  };

  while (!s.stop.load()) {
    // The order matters: slots 0 to 3 are read by index below, and connections start at 4.
    std::vector<pollfd> fds = {{s.wake[0], POLLIN, 0}, {s.listener, POLLIN, 0}, {s.udp, POLLIN, 0}};
    const int directory_fd = s.directory ? s.directory->Handle() : -1;
    // poll ignores a negative descriptor, so the slot stays in place without a directory.
    fds.push_back({directory_fd, POLLIN, 0});
    // POLLOUT is requested only while bytes wait; an idle socket is nearly always writable and
    // would make poll return at once.
    for (auto& [fd, c] : s.conns) fds.push_back({fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    if (::poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR) break;
    if (fds[0].revents) break;

    if (fds[1].revents & POLLIN) {
      // At most 16 are accepted per round, so a rush does not hold up the others; the rest wait in
      // the backlog and poll reports them again.
      for (int i = 0; i < 16; ++i) {
        int c = ::accept4(s.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) break;
        if (s.conns.size() >= kMaxConnections) {
          ::close(c);
          continue;
        }
        // Creates the connection's empty state. It is not in this round's poll list and is first
        // read in the next.
        s.conns[c];
      }
    }
    if (fds[2].revents & POLLIN) {
      for (int i = 0; i < 64; ++i) {
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(s.udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) break;
        std::vector<uint8_t> reply;
        if (s.room.Datagram(buf, static_cast<size_t>(n), &reply))
          ::sendto(s.udp, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
    if (directory_fd >= 0 && fds[3].revents) {
      uint8_t buf[256];
      // What the directory sends is read and discarded; just the end of the connection matters.
      // The room goes on serving after it.
      ssize_t n = ::recv(directory_fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        s.directory.reset();
        directory_lost = true;
      }
    }
    for (size_t i = 4; i < fds.size(); ++i) {
      const int fd = fds[i].fd;
      auto it = s.conns.find(fd);
      if (it == s.conns.end() || !fds[i].revents) continue;
      auto& c = it->second;
      if (fds[i].revents & POLLOUT) {
        if (!Flush(fd, c) || (c.close_after && c.out.empty())) {
          closing.push_back(fd);
          continue;
        }
      }
      // Hang-ups and errors also go on to recv, which tells them apart from data still to be read.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      uint8_t buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        closing.push_back(fd);
        continue;
      }
      // The bytes are read and dropped; left unread, they would make poll return at once each
      // round.
      if (c.close_after) continue;  // it is on its way out
      c.in.insert(c.in.end(), buf, buf + n);
      std::vector<ChatRoomLogic::Out> outs;
      while (c.in.size() >= 4) {
        // Low byte first: 2C 01 00 00 is 44 + 256 = 300. The top byte is widened to unsigned so
        // that the shift by 24 stays out of a sign bit.
        const uint32_t len = c.in[0] | (c.in[1] << 8) | (c.in[2] << 16) | (static_cast<uint32_t>(c.in[3]) << 24);
        // After a bad length the start of the next frame is unknown, so the connection is closed.
        // Answers to earlier frames from the same read are still delivered below.
        if (len < kLodestarHeaderSize || len > kLodestarBufferSize) {
          closing.push_back(fd);
          break;
        }
        // An incomplete frame stays in `in` until a later read completes it.
        if (c.in.size() < len) break;
        s.room.Frame(fd, c.in.data(), len, &outs);
        c.in.erase(c.in.begin(), c.in.begin() + len);
      }
      deliver(outs);
    }
    close_all_pending();
    users = s.room.Users();
  }
}

}  // namespace

// Connects to the directory, sends the registration and waits for its answer, blocking the thread
// that called Start. It needs port_ already set by the binding.
bool TestChatServer::Register() {
  uint32_t address = 0;
  uint16_t port = 0;
  if (!ParseRoomAddress(config_.directory, &address, &port)) {
    error_ = "the directory address " + config_.directory + " is not a dotted IPv4 address and port";
    return false;
  }
  auto socket = std::make_unique<EasyLodestarSocket>(EasySocket::kStream, kLodestarBufferSize);
  if (socket->ConnectToIP(address, port, 2000, 1) != ES_NO_ERROR) {
    error_ = "cannot reach the directory server " + config_.directory;
    return false;
  }
  WriteBuffer request(256);
  BuildDirectoryRegistration(request, config_.path, config_.name, port_);
  int sent = 0;
  std::vector<uint8_t> reply(kLodestarBufferSize);
  uint32_t length = 0, service = 0, message = 0;
  // The length test comes before the two status bytes behind the 12-byte header are read; both
  // must be 0 for the room to count as listed.
  if (socket->SendAll(request.Data(), static_cast<int>(request.Length()), &sent, 2000) != ES_NO_ERROR ||
      socket->ReceiveMessage(reply.data(), static_cast<uint32_t>(reply.size()), &length, &service, &message, 2000) !=
          ES_NO_ERROR ||
      service != kDirectoryService || message != kDirectoryRegisterReply || length < kLodestarHeaderSize + 2 ||
      reply[12] != 0 || reply[13] != 0) {
    error_ = "the directory server " + config_.directory + " did not list the room";
    return false;
  }
  // The socket is kept open because the listing lasts as long as the connection does; Serve
  // watches it from here on.
  impl_->directory = std::move(socket);
  return true;
}

bool TestChatServer::Start() {
  if (Running()) return true;
  impl_ = std::make_unique<Impl>(config_);
  if (::pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // TCP and UDP share the port number. Any free TCP port may have its UDP
  // twin taken by some other program: then another port is tried.
  for (int tries = 0; tries < (config_.port ? 1 : 64); ++tries) {
    // With port 0 the system's choice lands in port_, and the UDP socket then asks for that same
    // number. A failed TCP bind ends the search, and a fixed port gets a single try.
    impl_->listener = Bind(SOCK_STREAM, config_.port, &port_);
    if (impl_->listener < 0) break;
    uint16_t udp_port = 0;
    impl_->udp = Bind(SOCK_DGRAM, port_, &udp_port);
    if (impl_->udp >= 0) break;
    ::close(impl_->listener);
    impl_->listener = -1;
  }
  if (impl_->listener < 0 || impl_->udp < 0) {
    error_ = "cannot open port " + std::to_string(config_.port ? config_.port : port_) + " on 127.0.0.1: " +
             std::strerror(errno);
    impl_.reset();
    return false;
  }
  // The sockets are already bound here, so clients that connect during the registration wait in
  // the backlog until the thread runs.
  if (on_listening) on_listening(port_);
  if (!config_.directory.empty() && !Register()) {
    impl_.reset();
    return false;
  }
  // Cleared before the thread exists, since Serve may set it as soon as it starts.
  directory_lost_ = false;
  Impl* raw = impl_.get();
  thread_ = std::thread([this, raw] { Serve(*raw, users_, lines_, logins_, directory_lost_); });
  return true;
}

void TestChatServer::Stop() {
  if (thread_.joinable()) {
    // The flag is checked once per round; the byte in the pipe ends a poll that could otherwise
    // wait up to 500 ms.
    impl_->stop = true;
    const char one = 1;
    ssize_t ignored = ::write(impl_->wake[1], &one, 1);
    (void)ignored;
    thread_.join();
  }
  // Done after the join, because the thread works on the Impl through a raw pointer. Without a
  // running thread this just drops what is left, so calling Stop twice does no harm.
  impl_.reset();
}

}  // namespace kv
