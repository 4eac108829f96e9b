// The comm list of online servers: directory (Lodestar) servers, master
// servers and mod servers, each an ordered list with a cursor, plus the
// chat server slot. Read once at start-up from "orbcomm.lst" (or the file
// the command line names), rotated so that launchers spread their load.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kv {

inline constexpr int kDefaultLodestarPort = 6001;
inline constexpr int kDefaultMasterPort = 27010;
inline constexpr int kDefaultModServerPort = 27011;
inline constexpr size_t kServerHostMax = 63;
// Entries per list. A real service names a handful of each; a directory
// reply may name 1,362 and a master may send as many replies as it likes.
inline constexpr size_t kServerListMax = 256;
// Asked while the master or mod list is empty.
inline constexpr const char* kDefaultMasterHost = "master.korvane.net";

struct ServerEntry {
  char host[kServerHostMax + 1] = {};
  int32_t port = 0;
  int32_t words[2] = {0, 0};  // cleared when copied into the chat server slot
  int32_t failed = 0;

  void SetHost(std::string_view h);
};

enum class ServerListKind { kDirectory = 0, kMaster = 1, kMod = 2 };

class ServerLists {
 public:
  // Clears every list and reads the comm list named by the command line
  // ("-comm FILE", else "vellumcomm.lst" with "-vellum", else "orbcomm.lst")
  // through content access; then rotates unless "-usefirstmaster" is given.
  void Load();
  // The comm-list grammar over `text`; messages name `file_name`. Returns 0
  // when the whole text was read, else the number of the text shown for
  // the error that stopped it (entries read before it stay).
  int Read(std::string_view text, const std::string& file_name);
  void Clear();
  // Each list with two entries or more: random() % 64 times, the last entry
  // moves to the front.
  void Rotate(int (*random)());
  // Replaces resolvable hosts by dotted addresses, then drops every entry
  // that a later entry repeats (host without regard to case, and port).
  void ResolveAndDeduplicate();

  // Appends unless the list has this host (any case) and port already, or
  // holds kServerListMax entries. False when nothing was added.
  bool Add(ServerListKind kind, std::string_view host, int port);
  // Failed directory servers go last (order kept in both groups); flags clear.
  void ReorderDirectoryServers();

  void FirstDirectoryServer() { cursor_[0] = -1; }
  bool NextDirectoryServer(std::string* host, int* port) { return Next(ServerListKind::kDirectory, host, port); }
  void MarkCurrent(bool failed);

  void FirstMaster() { cursor_[1] = -1; }
  bool NextMaster(std::string* host, int* port) { return Next(ServerListKind::kMaster, host, port); }
  std::string CurrentMasterHost() const;
  int CurrentMasterPort() const;

  void FirstModServer() { cursor_[2] = -1; }
  bool NextModServer(std::string* host, int* port) { return Next(ServerListKind::kMod, host, port); }
  std::string CurrentModServerHost() const;
  int CurrentModServerPort() const;

  ServerEntry& ChatServer() { return chat_; }
  // Copies an entry into the chat server slot, its two spare words cleared.
  void SetChatServer(const ServerEntry& e);

  const std::vector<ServerEntry>& List(ServerListKind kind) const { return lists_[static_cast<int>(kind)]; }
  std::vector<std::pair<std::string, int>> Addresses(ServerListKind kind) const;

 private:
  bool Next(ServerListKind kind, std::string* host, int* port);
  // The lookup Add uses, rebuilt after anything but Add changes a list.
  void Reindex();
  static std::string Key(std::string_view host, int port);

  std::vector<ServerEntry> lists_[3];
  std::unordered_set<std::string> index_[3];
  int cursor_[3] = {-1, -1, -1};
  ServerEntry chat_;
};

// The process-wide lists, owned by the application.
ServerLists& TheServerLists();

// "orbcomm.lst", "vellumcomm.lst" or the "-comm" value.
std::string CommListFileName();

}  // namespace kv
