/*
 * Serves a whole set of loopback test servers from one epoll loop on a background thread. Start
 * binds the sockets, collects the addresses the servers hand out and gives the state to the
 * thread; the loop then picks a handler for each ready descriptor by its endpoint's role. Handlers
 * pass a request to the reply builders, the join tables, the heartbeat table or the chat network,
 * and answer at once or through a queue ordered by due time. That state belongs to the serving
 * thread while it runs, so the counters other threads read are atomics. Stop sets a flag, wakes
 * the loop through an eventfd and joins the thread before it stops the chat rooms.
 */
#include "test_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <queue>
#include <random>
#include <unordered_map>

#include "online/lodestar_buffers.h"
#include "online/lodestar_socket.h"
#include "announced_servers.h"
#include "game_protocol.h"
#include "join_table.h"
#include "server_replies.h"
#include "online/message_buffer.h"
#include "mod_replies.h"
#include "chat_services.h"
#include "test_replies.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

// Picks the handler for a ready descriptor, and inside the handler which protocol is spoken. A LAN
// game server has two endpoints, kGame and kGameLan, that are handled alike.
enum class Role { kWake, kGame, kGameLan, kMaster, kDirListen, kFactoryListen, kDirConn, kFactoryConn, kModServer };

// Allocated on the heap one by one, so a pointer to an endpoint survives the growth of the list
// that owns it.
struct Endpoint {
  Role role = Role::kWake;
  int fd = -1;
  // Only read for game roles; both endpoints of a LAN server carry the same index.
  size_t index = 0;  // game server index
  uint16_t port = 0;
  std::vector<uint8_t> frame;  // TCP connections: bytes of the frame being received
};

// Holds its own copy of the bytes, because the buffer a reply was built in is reused for the next
// datagram.
struct DelayedReply {
  Clock::time_point due;
  int fd;
  sockaddr_in to;
  std::vector<uint8_t> bytes;
  // Used through std::greater, which turns the priority queue round: the earliest due reply is on
  // top.
  bool operator>(const DelayedReply& o) const { return due > o.due; }
};

int MakeSocket(int type, uint16_t port, uint16_t* bound) {
  int s = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  // Lets a fixed TCP port be bound again while old connections linger in TIME_WAIT. Datagram
  // sockets go without it, so binding a taken port fails instead of sharing it.
  if (type == SOCK_STREAM) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && ::listen(s, 16) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return s;
}

// In network byte order, as TestListedServer::address_net holds it.
uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Where LAN servers hear the broadcast: a socket bound to 127.0.0.1 does not.
int MakeLanSocket(uint16_t port) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  // Linux lets several datagram sockets bind one address and port if each sets this, so two
  // networks can listen for the same broadcast.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7FFFFFFF);  // 127.255.255.255
  a.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Steady clock time, unaffected by changes to the wall clock. Only differences mean anything, so
// times compared with each other must all come from here.
double Seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

}  // namespace

// Everything a running network owns. Start fills it before the thread exists; after that the
// thread works on it without locks, so a new value that tests read from outside should be an
// atomic.
struct TestNetwork::Impl {
  int epoll_fd = -1;
  // Closed through its kWake endpoint once that is added, not by name in the destructor.
  int wake_fd = -1;
  // Closed connections stay here with fd -1 until the whole Impl goes, so a handler may still hold
  // the pointer after Remove.
  std::vector<std::unique_ptr<Endpoint>> endpoints;
  // Live descriptors only; the pointers are owned by `endpoints`.
  std::unordered_map<int, Endpoint*> by_fd;
  std::vector<uint16_t> server_ports;
  std::vector<int> server_fds;
  uint16_t master_port = 0, directory_port = 0, factory_port = 0, mod_server_port = 0;
  std::atomic<int> mod_list_requests{0}, mod_info_requests{0}, download_reports{0}, last_report{0};
  // Plain arrays because atomics can be neither copied nor moved, which a growing vector would
  // need.
  std::unique_ptr<std::atomic<int>[]> queries;
  std::unique_ptr<std::atomic<int>[]> joined;
  std::unique_ptr<std::atomic<int>[]> alives;
  std::vector<std::unique_ptr<eng::JoinTable>> joins;
  std::unique_ptr<AnnouncedServers> announced;
  std::atomic<int> announced_count{0};
  std::atomic<int> list_requests{0}, directory_requests{0}, lodestar_requests{0};
  int flood_sent = 0;  // directory replies of a flood, serving thread only
  std::atomic<bool> stop{false};
  std::priority_queue<DelayedReply, std::vector<DelayedReply>, std::greater<>> delayed;
  std::mt19937 rng;
  double started = 0;  // what player schedules count from
  // Entries for the network's own servers point into the plan, which must therefore not change
  // while this exists.
  std::vector<TestListedServer> listed;
  std::vector<TestServerAddress> lodestar_list, master_list;
  TestDirectorySpec directory;  // with the factory entry added
  ChatNetwork chat;

  // Also cleans up when Start gives up halfway: the sockets added so far are closed here.
  // Endpoints already removed have fd -1 and are skipped.
  ~Impl() {
    for (auto& e : endpoints)
      if (e->fd >= 0) ::close(e->fd);
    if (epoll_fd >= 0) ::close(epoll_fd);
  }

  // Takes over the descriptor. The registration is level-triggered, so a handler may leave input
  // unread: the next epoll_wait reports it again. The limits in the handlers below rely on that.
  Endpoint* Add(Role role, int fd, size_t index = 0, uint16_t port = 0) {
    auto e = std::make_unique<Endpoint>();
    e->role = role;
    e->fd = fd;
    e->index = index;
    e->port = port;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev);
    Endpoint* raw = e.get();
    by_fd[fd] = raw;
    endpoints.push_back(std::move(e));
    return raw;
  }

  // The chat network hears of the close first, while the number still means this connection; after
  // close() the next accept may get the same one. The map entry goes before fd is cleared, as fd
  // is its key.
  void Remove(Endpoint* e) {
    if (e->role == Role::kDirConn) chat.ConnectionClosed(e->fd);
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, e->fd, nullptr);
    ::close(e->fd);
    by_fd.erase(e->fd);
    e->fd = -1;
  }

  // Sends now, or copies the bytes into the queue when there is a latency. A queued reply keeps
  // the bare descriptor, which holds because datagram sockets stay open for as long as the loop
  // runs.
  void Reply(int fd, const sockaddr_in& to, const uint8_t* bytes, size_t n, int latency_ms) {
    if (latency_ms <= 0) {
      ::sendto(fd, bytes, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      return;
    }
    delayed.push({Clock::now() + std::chrono::milliseconds(latency_ms), fd, to, std::vector<uint8_t>(bytes, bytes + n)});
  }

  // Reads the clock once, so the replies sent are those due at entry. The entry is popped after
  // the send, since `d` refers into the queue.
  void FlushDue() {
    auto now = Clock::now();
    while (!delayed.empty() && delayed.top().due <= now) {
      const auto& d = delayed.top();
      ::sendto(d.fd, d.bytes.data(), d.bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&d.to),
               sizeof d.to);
      delayed.pop();
    }
  }

  // The cast cuts off fractions, so one millisecond is added: with 2.7 ms left it gives 2 and the
  // wait is 3. Without that the loop would wake early and spin until the reply is due. With
  // nothing queued it still wakes each second, so that Expire runs without traffic.
  int NextTimeoutMs() const {
    if (delayed.empty()) return 1000;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(delayed.top().due - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left) + 1;
  }

  // Serves the four datagram roles. The first branch handles game servers, the second the mod
  // server; the other two are both the master, with mod information requests told apart by their
  // content.
  void OnDatagram(const TestNetworkSpec& plan, Endpoint* e) {
    uint8_t buf[8192];
    CMessageBuffer out(8192);
    // At most 64 datagrams a turn, so that a busy socket cannot hold up the others.
    for (int burst = 0; burst < 64; ++burst) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = ::recvfrom(e->fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      // Normally the socket is drained. An empty datagram ends the burst too; whatever is queued
      // behind it raises another event.
      if (n <= 0) return;
      if (e->role == Role::kGame || e->role == Role::kGameLan) {
        TestGameServerSpec scheduled;
        const auto& planned = plan.servers[e->index];
        const bool has_schedule = HasPlayerSchedule(planned);
        // Copies the server only if it has a schedule; otherwise the plan is used in place.
        if (has_schedule) scheduled = ServerAt(planned, Seconds() - started);
        const auto& s = has_schedule ? scheduled : planned;
        // Answers to the broadcast come from the server's own address.
        const int reply_fd = server_fds[e->index];
        // Counted before loss and silence, so tests also see the requests that get no answer.
        queries[e->index]++;
        // The draw is below 1, so a loss of 1 drops everything; with 0.25 a draw of 0.1 is dropped
        // and 0.6 goes on. Nothing is drawn at loss 0, so servers without loss do not disturb the
        // seeded sequence.
        if (s.loss > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < s.loss) continue;
        if (s.silent) continue;
        const double now = Seconds();
        eng::JoinRules rules;
        // Built afresh for each datagram, because a schedule can change who is on the server
        // between two of them.
        rules.max_players = s.max_players;
        rules.password = s.password ? s.password_text : std::string();
        rules.other_players = static_cast<int>(s.players.size());
        eng::AddInfoPair(rules.serverinfo, "hostname", s.name);
        eng::AddInfoPair(rules.serverinfo, "map", s.map);
        eng::AddInfoPair(rules.serverinfo, "max", std::to_string(s.max_players));
        auto& table = *joins[e->index];
        if (eng::ParseGameDatagram(buf, static_cast<size_t>(n)).kind == eng::GameMessage::kAlive) alives[e->index]++;
        // The join table sees each datagram first; what it does not handle falls through to the
        // query replies.
        auto outcome = table.Handle(buf, static_cast<size_t>(n), from.sin_addr.s_addr, ntohs(from.sin_port), now, rules);
        joined[e->index] = table.count();
        // A message can be handled and still have no reply, which must not reach the query code
        // either.
        if (outcome.handled) {
          if (!outcome.reply.empty())
            Reply(reply_fd, from, reinterpret_cast<const uint8_t*>(outcome.reply.data()), outcome.reply.size(),
                  s.latency_ms);
          continue;
        }
        // Joined players appear in query replies with no frags and the time since they joined.
        std::vector<TestPlayerSpec> players;
        for (const auto& p : table.players())
          players.push_back({p.name, 0, static_cast<float>(now - p.joined)});
        if (BuildQueryReply(s, players, buf, static_cast<size_t>(n), out))
          for (int copy = 0; copy < (s.twice ? 2 : 1); ++copy)
            Reply(reply_fd, from, out.Data(), static_cast<size_t>(out.CurSize()), s.latency_ms);
      } else if (e->role == Role::kModServer) {
        ModRequestKind kind;
        int32_t report = 0;
        bool answer = BuildModServerReply(plan.mod_server, buf, static_cast<size_t>(n), out, &kind, &report);
        if (kind == ModRequestKind::kList) mod_list_requests++;
        if (kind == ModRequestKind::kReport) {
          // Stored before the count goes up, so a test that waits for the count to rise then reads
          // an id at least that recent.
          last_report = report;
          download_reports++;
        }
        if (answer) Reply(e->fd, from, out.Data(), static_cast<size_t>(out.CurSize()), 0);
      } else if (IsModInfoRequest(buf, static_cast<size_t>(n))) {
        mod_info_requests++;
        // A silent master has still counted the request above.
        if (!plan.master.silent && BuildModInfoReply(plan.servers, plan.master.batch_size, buf, static_cast<size_t>(n), out,
                                                   plan.master.mod_info_loop))
          Reply(e->fd, from, out.Data(), static_cast<size_t>(out.CurSize()), 0);
      } else {
        const double now = Seconds();
        std::string beat;
        // Messages of servers announcing themselves are tried first; only what the table does not
        // take is read as a list or directory request.
        if (announced->Handle(buf, static_cast<size_t>(n), from.sin_addr.s_addr, ntohs(from.sin_port), now, &beat)) {
          announced_count = announced->count();
          if (!beat.empty()) Reply(e->fd, from, reinterpret_cast<const uint8_t*>(beat.data()), beat.size(), 0);
          continue;
        }
        // Expire in the loop runs only twice a second; lapsing here as well keeps a server whose
        // time is up out of this very reply.
        announced->Expire(now);
        announced_count = announced->count();
        // A copy, so announced servers join this reply without piling up in the fixed list.
        std::vector<TestListedServer> all = listed;
        announced->AppendTo(all);
        MasterRequestKind kind;
        bool answer = BuildMasterReply(plan.master, all, lodestar_list, master_list, buf, static_cast<size_t>(n),
                                       out, &kind);
        if (kind == MasterRequestKind::kList) list_requests++;
        if (kind == MasterRequestKind::kDirectory) directory_requests++;
        if (answer) Reply(e->fd, from, out.Data(), static_cast<size_t>(out.CurSize()), 0);
        if (answer && kind == MasterRequestKind::kList)
          for (int i = 0; i < plan.master.directory_flood; ++i) {
            // The number runs on across requests: with a flood of 3 the first list request sends 0
            // to 2 and the next 3 to 5, so no reply repeats an earlier one.
            BuildDirectoryFlood(flood_sent++, out);
            Reply(e->fd, from, out.Data(), static_cast<size_t>(out.CurSize()), 0);
          }
      }
    }
  }

  // Takes up to 16 waiting connections; the listener does not block, so accept4 fails once none
  // are left. More than 16 raise another event.
  void OnAccept(Endpoint* e) {
    for (int i = 0; i < 16; ++i) {
      int c = ::accept4(e->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) return;
      Add(e->role == Role::kDirListen ? Role::kDirConn : Role::kFactoryConn, c);
    }
  }

  // Gathers a frame; answers it when whole. Bad length fields end the
  // connection, as a real server would.
  void OnStream(const TestNetworkSpec& plan, Endpoint* e) {
    // One read per event; the rest of a longer message comes with the next one.
    uint8_t buf[4096];
    ssize_t n = ::recv(e->fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means the peer has closed; other errors end the connection as well.
    if (n <= 0) {
      Remove(e);
      return;
    }
    e->frame.insert(e->frame.end(), buf, buf + n);
    // One read can hold several frames or part of one. The length is little-endian and counts the
    // header: 10 01 00 00 in hex is 272, so of 300 bytes gathered 272 are served and 28 wait for
    // more.
    while (e->frame.size() >= 4) {
      // The top byte is widened before its shift because 0x80 and above would not fit a signed
      // int.
      uint32_t len = e->frame[0] | (e->frame[1] << 8) | (e->frame[2] << 16) | (static_cast<uint32_t>(e->frame[3]) << 24);
      // A length of 0 would erase nothing and loop forever; the upper bound keeps a peer from
      // making the buffer grow without end.
      if (len < kLodestarHeaderSize || len > kLodestarBufferSize) {
        Remove(e);
        return;
      }
      if (e->frame.size() < len) return;
      lodestar_requests++;
      WriteBuffer out(256);
      bool ok;
      if (e->role == Role::kDirConn)
        ok = chat.DirectoryFrame(e->fd, e->frame.data(), len, out) ||
             (!plan.directory.silent && BuildDirectoryReply(chat.Listed(directory), e->frame.data(), len, out));
      else if (!plan.chat.program.empty())
        ok = chat.FactoryFrame(plan.chat, e->frame.data(), len, out);
      else
        ok = BuildFactoryReply(plan.factory, e->frame.data(), len, out);
      // Only after the reply is built, as the builders read the frame in place. Unanswered frames
      // are consumed too.
      e->frame.erase(e->frame.begin(), e->frame.begin() + len);
      if (ok) {
        // Replies are small; a blocking-free send that does not take it all
        // is as good as a dropped connection for a test peer.
        ::send(e->fd, out.Data(), out.Length(), MSG_NOSIGNAL);
      }
    }
  }

  // A failed wait, such as one interrupted by a signal, returns -1: no events are handled, but due
  // replies and expiry still get their turn.
  void Run(const TestNetworkSpec& plan) {
    epoll_event events[64];
    while (!stop.load()) {
      int n = epoll_wait(epoll_fd, events, 64, NextTimeoutMs());
      for (int i = 0; i < n; ++i) {
        auto it = by_fd.find(events[i].data.fd);
        if (it == by_fd.end()) continue;
        Endpoint* e = it->second;
        switch (e->role) {
          // The eventfd is never read. Stop sets the flag before writing to it, so the loop ends
          // at its next check.
          case Role::kWake: break;
          case Role::kGame:
          case Role::kGameLan:
          case Role::kMaster:
          case Role::kModServer: OnDatagram(plan, e); break;
          case Role::kDirListen:
          case Role::kFactoryListen: OnAccept(e); break;
          case Role::kDirConn:
          case Role::kFactoryConn: OnStream(plan, e); break;
        }
      }
      FlushDue();
      Expire(plan);
    }
  }

  // Players gone silent leave their servers; silent announcements lapse.
  // Twice a second is enough, and keeps a big network's loop cheap.
  double last_expire = 0;
  void Expire(const TestNetworkSpec& plan) {
    const double now = Seconds();
    if (now - last_expire < 0.5) return;
    last_expire = now;
    for (size_t i = 0; i < joins.size(); ++i) {
      // The timeout comes from the plan, as a schedule changes only who is on the server.
      joins[i]->Expire(now, plan.servers[i].session_timeout);
      joined[i] = joins[i]->count();
    }
    if (announced) {
      announced->Expire(now);
      announced_count = announced->count();
    }
  }
};

TestNetwork::TestNetwork(TestNetworkSpec plan) : config_(std::move(plan)) {}

// The thread must be joined before the members it uses go, and destroying a joinable std::thread
// would end the program.
TestNetwork::~TestNetwork() { Stop(); }

// Works on a local Impl until all sockets are bound, so an early return closes them and leaves the
// previous state in place. A new start after Stop replaces that state, and the counters begin at
// zero.
bool TestNetwork::Start() {
  if (Running()) return true;
  auto impl = std::make_unique<Impl>();
  impl->rng.seed(config_.seed);
  impl->started = Seconds();
  impl->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  impl->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The eventfd is not an endpoint yet, so it is closed by hand; the Impl destructor sees to the
  // epoll descriptor. The message is made first, while errno is still that of the failure.
  if (impl->epoll_fd < 0 || impl->wake_fd < 0) {
    error_ = std::string("cannot create the event loop: ") + std::strerror(errno);
    if (impl->wake_fd >= 0) ::close(impl->wake_fd);
    return false;
  }
  impl->Add(Role::kWake, impl->wake_fd);
  // Names the port asked for, so 0 here stands for an ephemeral one.
  auto fail = [&](const std::string& what, uint16_t port) {
    error_ = "cannot open " + what + " on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  };

  // The spare element keeps the arrays from being empty. Before C++20 new leaves the atomics
  // without a value, so the loop below stores the zeros.
  impl->queries.reset(new std::atomic<int>[config_.servers.size() + 1]);
  impl->joined.reset(new std::atomic<int>[config_.servers.size() + 1]);
  impl->alives.reset(new std::atomic<int>[config_.servers.size() + 1]);
  impl->announced = std::make_unique<AnnouncedServers>(config_.master.listing_seconds, eng::RandomSecret());
  for (size_t i = 0; i < config_.servers.size(); ++i) {
    impl->queries[i] = 0;
    impl->joined[i] = 0;
    impl->alives[i] = 0;
    impl->joins.push_back(std::make_unique<eng::JoinTable>(eng::RandomSecret()));
    uint16_t port = 0;
    int fd = MakeSocket(SOCK_DGRAM, config_.servers[i].port, &port);
    if (fd < 0) return fail("game server " + std::to_string(i), config_.servers[i].port);
    impl->Add(Role::kGame, fd, i, port);
    impl->server_ports.push_back(port);
    impl->server_fds.push_back(fd);
    if (config_.servers[i].lan) {
      // Uses the port actually bound, which may be ephemeral, so broadcast and direct queries
      // reach the server on the same number.
      int lan = MakeLanSocket(port);
      if (lan < 0) return fail("the LAN broadcast of game server " + std::to_string(i), port);
      impl->Add(Role::kGameLan, lan, i, port);
    } else {
      impl->listed.push_back({Loopback(), port, &config_.servers[i]});
    }
  }
  for (const auto& extra : config_.master.extra_servers) {
    in_addr ip{};
    // A host that is not dotted IPv4 is left out without an error.
    if (inet_pton(AF_INET, extra.host.c_str(), &ip) == 1) impl->listed.push_back({ip.s_addr, extra.port, nullptr});
  }
  if (config_.directory.enabled) {
    int fd = MakeSocket(SOCK_STREAM, config_.directory.port, &impl->directory_port);
    if (fd < 0) return fail("the directory server", config_.directory.port);
    impl->Add(Role::kDirListen, fd);
  }
  if (config_.factory.enabled) {
    int fd = MakeSocket(SOCK_STREAM, config_.factory.port, &impl->factory_port);
    if (fd < 0) return fail("the factory server", config_.factory.port);
    impl->Add(Role::kFactoryListen, fd);
  }
  if (config_.master.enabled) {
    int fd = MakeSocket(SOCK_DGRAM, config_.master.port, &impl->master_port);
    if (fd < 0) return fail("the master server", config_.master.port);
    impl->Add(Role::kMaster, fd);
  }
  if (config_.mod_server.enabled) {
    int fd = MakeSocket(SOCK_DGRAM, config_.mod_server.port, &impl->mod_server_port);
    if (fd < 0) return fail("the mod server", config_.mod_server.port);
    impl->Add(Role::kModServer, fd);
  }
  // Copied so the factory's entry can be added without touching the plan. This and the lists below
  // must come after the binding, when ephemeral ports are known.
  impl->directory = config_.directory;
  if (config_.factory.enabled)
    impl->directory.entries.push_back({'S', "/Korvane", "LodestarFactoryServer", "Factory", "127.0.0.1", impl->factory_port});
  if (config_.directory.enabled) impl->lodestar_list.push_back({"127.0.0.1", impl->directory_port});
  for (const auto& a : config_.master.lodestar_servers) impl->lodestar_list.push_back(a);
  if (config_.master.enabled) impl->master_list.push_back({"127.0.0.1", impl->master_port});
  for (const auto& a : config_.master.masters) impl->master_list.push_back(a);

  impl_ = std::move(impl);
  Impl* raw = impl_.get();
  const TestNetworkSpec* plan = &config_;
  // The thread keeps plain pointers to the Impl and the plan, so this object must stay where it
  // is; its deleted copy operations see to that.
  thread_ = std::thread([raw, plan] { raw->Run(*plan); });
  // Rooms register with the directory, so they start once it serves.
  std::string chat_error;
  if (!impl_->chat.StartRooms(config_.chat, impl_->directory_port, &chat_error)) {
    // The thread already runs here, so a plain return would leave the network serving after a
    // failed start.
    Stop();
    error_ = chat_error;
    return false;
  }
  return true;
}

// Does nothing when no thread runs, so repeated calls are fine. The Impl is kept, and ports and
// counters can still be read afterwards.
void TestNetwork::Stop() {
  if (!thread_.joinable()) return;
  impl_->stop = true;
  uint64_t one = 1;
  // An eventfd takes exactly eight bytes. Without this the loop would notice the flag only at its
  // next event or timeout.
  ssize_t ignored = ::write(impl_->wake_fd, &one, sizeof one);
  (void)ignored;
  thread_.join();
  // After the join, when the loop no longer calls into the chat network.
  impl_->chat.StopAll();
}

// Like the other getters, gives 0 until a Start has bound the sockets.
uint16_t TestNetwork::MasterPort() const { return impl_ ? impl_->master_port : 0; }
uint16_t TestNetwork::ServerPort(size_t index) const {
  return impl_ && index < impl_->server_ports.size() ? impl_->server_ports[index] : 0;
}
uint16_t TestNetwork::DirectoryPort() const { return impl_ ? impl_->directory_port : 0; }
uint16_t TestNetwork::FactoryPort() const { return impl_ ? impl_->factory_port : 0; }
uint16_t TestNetwork::ModServerPort() const { return impl_ ? impl_->mod_server_port : 0; }
uint16_t TestNetwork::RoomPort(size_t index) const { return impl_ ? impl_->chat.RoomPort(index) : 0; }
int TestNetwork::RoomsStarted() const { return impl_ ? impl_->chat.Started() : 0; }

int TestNetwork::QueriesReceived(size_t server_index) const {
  // Checked against the plan, since the bare array does not know its size.
  return impl_ && server_index < config_.servers.size() ? impl_->queries[server_index].load() : 0;
}
int TestNetwork::ListRequestsReceived() const { return impl_ ? impl_->list_requests.load() : 0; }
int TestNetwork::DirectoryRequestsReceived() const { return impl_ ? impl_->directory_requests.load() : 0; }
int TestNetwork::LodestarRequestsReceived() const { return impl_ ? impl_->lodestar_requests.load() : 0; }
int TestNetwork::ModListRequestsReceived() const { return impl_ ? impl_->mod_list_requests.load() : 0; }
int TestNetwork::ModInfoRequestsReceived() const { return impl_ ? impl_->mod_info_requests.load() : 0; }
int TestNetwork::DownloadReportsReceived() const { return impl_ ? impl_->download_reports.load() : 0; }
int TestNetwork::LastDownloadReport() const { return impl_ ? impl_->last_report.load() : 0; }
int TestNetwork::JoinedPlayers(size_t server_index) const {
  // Reads the copy the serving thread keeps of the count, because the join table itself has no
  // lock.
  return impl_ && server_index < config_.servers.size() ? impl_->joined[server_index].load() : 0;
}
int TestNetwork::AlivesReceived(size_t server_index) const {
  return impl_ && server_index < config_.servers.size() ? impl_->alives[server_index].load() : 0;
}
int TestNetwork::AnnouncedCount() const { return impl_ ? impl_->announced_count.load() : 0; }

std::string TestNetwork::CommListText() const {
  std::string t = "// The local test network\n";
  if (MasterPort()) t += "Master\n{\n  127.0.0.1:" + std::to_string(MasterPort()) + "\n}\n";
  if (DirectoryPort()) t += "Lodestar\n{\n  127.0.0.1:" + std::to_string(DirectoryPort()) + "\n}\n";
  if (ModServerPort()) t += "ModServer\n{\n  127.0.0.1:" + std::to_string(ModServerPort()) + "\n}\n";
  return t;
}

}  // namespace kv
