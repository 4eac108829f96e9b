// One server the browser knows of: what it announced, what we measured, the
// state of the query under way, and the user's marks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CKVAsyncSocket;

enum ServerStatus : int {
  Idle = 0,
  Queued = 1,
  SocketOpen = 2,
  ConnectFailed = 3,
  Connected = 4,
  PingSent = 5,
  PingAnswered = 6,
  InfoSent = 7,
  InfoAnswered = 8,
  PlayersSent = 9,
  PlayersAnswered = 10,
  RulesSent = 11,
  RulesAnswered = 12,
  Done = 13,
};

inline constexpr int kPingHistorySize = 32;
inline constexpr int kDefaultFullMax = 64;
// Largest player array a record will hold; a server file asking for more is refused.
inline constexpr int kMaxPlayerSlots = 256;
// kvversion is a 32-byte field: at most 31 characters.
inline constexpr size_t kKvVersionMax = 31;
inline constexpr int kDefaultProxyPort = 27015;

struct RuleEntry {
  std::string key;
  std::string value;
};

class CPlayerInfo {
 public:
  virtual ~CPlayerInfo() = default;
  std::string name = "unknown";
  int id = 0;
  int colors = 0;
  int frags = 0;
  int time = 0;
  double receive_time = 0.0;
};

// A record's game directory until its server says which it is.
inline constexpr char kUnknownGameDir[] = "TESSALY";

class CServerInfo {
 public:
  CServerInfo(std::string address, int port);
  virtual ~CServerInfo();
  CServerInfo(const CServerInfo&) = delete;
  CServerInfo& operator=(const CServerInfo&) = delete;

  // What the list's filters and sort read comes first and together: a
  // redraw of tens of thousands of records is bound by the memory it
  // reads, and then reads three or four lines of each record.
  CServerInfo* next = nullptr;
  int maxplayers = 0;
  int currentplayers = 0;
  int group_maxplayers = 0;
  int group_currentplayers = 0;
  double svping = 0.0;
  unsigned serial = 0;
  uint32_t proxy_ip = 0;  // network order
  int proxy_port = 0;
  int protocol = 0;
  bool noresponse = false;
  bool secure = false;
  bool password = false;
  bool proxy = false;
  bool favorite = false;
  bool filtered = false;
  char svtype = 'l';
  char svos = 'w';
  std::string dir = kUnknownGameDir;
  // Never answered: its game is not known, so no game or proxy filter can
  // tell it should be hidden (a favourite added by hand stays in sight,
  // shown as not answering, and is queried on every Refresh until it does).
  bool GameUnknown() const { return std::string_view(dir) == kUnknownGameDir; }
  std::string name = "?";
  std::string map = "?";
  std::string game = "Korvane";

  // Rules, front first (each new rule goes to the front).
  std::vector<RuleEntry> rules;
  std::string address;
  int port = 0;
  bool lan = false;
  int retry_count = 0;
  double last_send_time = 0.0;
  int status = Queued;
  float packetloss = 100.0f;
  double ping_history[kPingHistorySize] = {};
  int pings_left = 0;
  std::string url;
  std::string dl;
  bool mod = false;
  int version = 0;
  int size = 0;
  bool svonly = true;
  bool cldll = false;
  bool proxytarget = false;
  std::string proxyaddress;
  std::string kvversion;
  // Player slots; `has_players` tells an allocated (possibly all-empty) array
  // from none at all.
  std::vector<std::unique_ptr<CPlayerInfo>> players;
  bool has_players = false;
  std::unique_ptr<CKVAsyncSocket> socket;
  CServerInfo* next_candidate = nullptr;
  bool ipx = false;
  int fullmax = kDefaultFullMax;
  double last_info_time = -1.0;

  void FreePlayers();
  // Allocates `fullmax` empty slots (fullmax is clamped to 0..kMaxPlayerSlots).
  void AllocatePlayers(int max_players);
  void AddRule(std::string key, std::string value);
  void ClearRules() { rules.clear(); }
  void ComputePingStats();
  void MarkFiltered(bool flag) { filtered = flag; }
  bool IsFiltered() const { return filtered; }
  void CloseSocket();
  void SetKvVersion(std::string_view text);
  // Copies the proxy source text and takes its address (host[:port], default
  // port 27015). Only a dotted address is taken unless `allow_lookup`: a name
  // lookup on behalf of a file or a datagram could stall the interface and
  // sends a query off the machine. A source that is not resolved keeps its
  // announced port and a proxy IPv4 of 0 (it then joins no proxy group).
  void SetProxyAddress(std::string_view text, bool allow_lookup = false);
};

// Pings per series (launcher-wide setting, clamped to 1..32).
int PingCount();

// "host[:port]" resolved to an IPv4 address (network order); false when the
// host cannot be resolved (the port is still set). The port defaults to
// `default_port`. Host names are looked up only with `allow_lookup`.
bool ResolveHostPort(std::string_view text, int default_port, uint32_t* ip, int* port, bool allow_lookup = false);

}  // namespace kv
