/*
 * Parses the comm list into three server lists and hands out their entries through one cursor per
 * list. Load clears, reads and then rotates; Add refuses repeats with the help of a key set kept
 * beside each list. A cursor of -1 stands before the first entry and one equal to the list size
 * stands after the last, and in both states there is no current entry. Code that changes a host or
 * removes entries must rebuild the key sets, and code that reorders a list during a sweep must
 * reset its cursor.
 */
#include "online/server_lists.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "content/file_system.h"
#include "content/text_table.h"
#include "content/token.h"
#include "online/easy_socket.h"
#include "platform/atomic_file.h"
#include "platform/text_util.h"
#include "base/param_text.h"

namespace kv {

namespace {

// Ties a section name of the comm list to the index of its list, which must match the
// ServerListKind values, and to the port used when an entry gives none.
struct Section {
  const char* name;
  int list;  // -1: read and dropped
  int default_port;
};

constexpr Section kSections[] = {
    {"Lodestar", 0, kDefaultLodestarPort},
    {"Master", 1, kDefaultMasterPort},
    {"ModServer", 2, kDefaultModServerPort},
    {"Secure", -1, 0},
};

// "host" or "host:port". A port that is not a number in 1..65535 makes the
// entry unusable, so it is not listed.
bool SplitAddress(std::string_view token, int default_port, std::string* host, int* port) {
  // Without a colon this is npos, and the substr below then takes the whole token as the host.
  size_t colon = token.find(':');
  *host = std::string(token.substr(0, colon));
  if (host->size() > kServerHostMax) host->resize(kServerHostMax);
  if (colon == std::string_view::npos) {
    *port = default_port;
    return !host->empty();
  }
  std::string digits(token.substr(colon + 1));
  char* end = nullptr;
  long p = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || p < 1 || p > 65535) return false;
  *port = static_cast<int>(p);
  return !host->empty();
}

}  // namespace

void ServerEntry::SetHost(std::string_view h) {
  size_t n = h.size() < kServerHostMax ? h.size() : kServerHostMax;
  std::memcpy(host, h.data(), n);
  host[n] = '\0';
}

std::string CommListFileName() {
  std::string name = FindSwitch("-vellum") ? "vellumcomm.lst" : "orbcomm.lst";
  if (FindSwitch("-comm", true) && !SwitchValue().empty()) name = SwitchValue();
  return name;
}

void ServerLists::Clear() {
  for (int i = 0; i < 3; ++i) {
    lists_[i].clear();
    index_[i].clear();
    cursor_[i] = -1;
  }
}

void ServerLists::Load() {
  Clear();
  std::string name = CommListFileName();
  // A path the player gives with -comm is read as it stands, as the engine
  // reads it; a bare name is looked up along the game's search path.
  if (!name.empty() && name[0] == '/') {
    std::string text;
    if (ReadWholeFile(name, text)) Read(text, name);
  } else if (auto text = LoadFile(name)) {
    Read(*text, name);
  }
  // Rotation keeps the same set of entries, so the key sets stay valid, and the cursors are still
  // at -1 from Clear. If no file could be read, the lists are empty and this does nothing.
  if (!FindSwitch("-usefirstmaster")) Rotate(std::rand);
}

int ServerLists::Read(std::string_view text, const std::string& file_name) {
  CToken tok(text);
  // Blanks, tabs and line ends all separate words.
  tok.SetQuotedMode(true);
  tok.SetCommentMode(true);
  for (;;) {
    std::string word = tok.NextToken();
    // The text may end only here, between sections; an end inside the braces is error 343.
    if (word.empty()) return 0;
    const Section* section = nullptr;
    for (const auto& s : kSections)
      if (EqualNoCase(word, s.name)) section = &s;
    if (!section) {
      ShowTextFormatted(0, 341, {file_name});
      return 341;
    }
    if (tok.NextToken() != "{") {
      ShowTextFormatted(0, 342, {file_name});
      return 342;
    }
    for (;;) {
      std::string entry = tok.NextToken();
      if (entry.empty()) {
        ShowTextFormatted(0, 343, {file_name});
        return 343;
      }
      if (entry == "}") break;
      std::string host;
      int port = 0;
      // Unusable addresses, repeats and entries beyond the list limit are skipped without stopping
      // the parse. "Master { alpha:27020 beta }" adds alpha with port 27020 and beta with the
      // default 27010.
      if (section->list >= 0 && SplitAddress(entry, section->default_port, &host, &port))
        Add(static_cast<ServerListKind>(section->list), host, port);
    }
  }
}

void ServerLists::Rotate(int (*random)()) {
  for (auto& list : lists_) {
    if (list.size() < 2) continue;
    // Only r modulo the list size matters: for A B C and r = 4 the result is C A B, as after a
    // single move.
    int r = random() % 64;
    for (int i = 0; i < r; ++i) {
      ServerEntry last = list.back();
      list.pop_back();
      list.insert(list.begin(), last);
    }
  }
}

void ServerLists::ResolveAndDeduplicate() {
  for (auto& list : lists_) {
    for (auto& e : list) {
      uint32_t address = 0;
      bool resolved;
      // A leading digit is taken as a dotted address and parsed without a name lookup. If parsing
      // or lookup fails, the entry stays listed under its old host.
      if (std::isdigit(static_cast<unsigned char>(e.host[0]))) {
        in_addr a{};
        resolved = inet_pton(AF_INET, e.host, &a) == 1;
        address = a.s_addr;
      } else {
        resolved = EsResolve(e.host, &address);
      }
      if (!resolved) continue;
      char dotted[INET_ADDRSTRLEN] = {};
      in_addr a{};
      a.s_addr = address;
      inet_ntop(AF_INET, &a, dotted, sizeof dotted);
      e.SetHost(dotted);
    }
    // Runs after the hosts are replaced, so two names for one address with the same port count as
    // repeats. The last one stays: A B A becomes B A.
    std::vector<ServerEntry> kept;
    for (size_t i = 0; i < list.size(); ++i) {
      bool later = false;
      for (size_t j = i + 1; j < list.size() && !later; ++j)
        later = list[j].port == list[i].port && EqualNoCase(list[j].host, list[i].host);
      if (!later) kept.push_back(list[i]);
    }
    list = std::move(kept);
  }
  // Positions have shifted and hosts have new text, so old cursors and keys no longer match the
  // lists.
  for (int& c : cursor_) c = -1;
  Reindex();
}

std::string ServerLists::Key(std::string_view host, int port) {
  return AsciiLowered(host) + ":" + std::to_string(port);
}

void ServerLists::Reindex() {
  for (int k = 0; k < 3; ++k) {
    index_[k].clear();
    for (const auto& e : lists_[k]) index_[k].insert(Key(e.host, e.port));
  }
}

bool ServerLists::Add(ServerListKind kind, std::string_view host, int port) {
  const int k = static_cast<int>(kind);
  auto& list = lists_[k];
  // Tested before the insert below, so that a full list never gains a key without an entry.
  if (list.size() >= kServerListMax) return false;
  ServerEntry e;
  e.SetHost(host);
  e.port = port;
  // The key is made from e.host, already cut to 63 characters, so it equals the one Reindex builds
  // from the stored entry.
  if (!index_[k].insert(Key(e.host, port)).second) return false;
  list.push_back(e);
  return true;
}

void ServerLists::ReorderDirectoryServers() {
  auto& list = lists_[0];
  // Two passes into separate vectors keep the order within each group. The entries stay the same,
  // so the key set needs no rebuild, but the cursor must start over.
  std::vector<ServerEntry> ok, failed;
  for (auto& e : list) (e.failed ? failed : ok).push_back(e);
  list = std::move(ok);
  for (auto& e : failed) list.push_back(e);
  for (auto& e : list) e.failed = 0;
  cursor_[0] = -1;
}

bool ServerLists::Next(ServerListKind kind, std::string* host, int* port) {
  int k = static_cast<int>(kind);
  const auto& list = lists_[k];
  if (cursor_[k] + 1 >= static_cast<int>(list.size())) {
    // Parks the cursor past the end. With two entries the cursor goes 0, 1, then 2 with false;
    // from there MarkCurrent does nothing and the Current getters give the defaults.
    cursor_[k] = static_cast<int>(list.size());
    return false;
  }
  ++cursor_[k];
  if (host) *host = list[static_cast<size_t>(cursor_[k])].host;
  if (port) *port = list[static_cast<size_t>(cursor_[k])].port;
  return true;
}

void ServerLists::MarkCurrent(bool failed) {
  int c = cursor_[0];
  // Sets the flag on the entry NextDirectoryServer last returned; ReorderDirectoryServers later
  // sorts by it.
  if (c >= 0 && c < static_cast<int>(lists_[0].size())) lists_[0][static_cast<size_t>(c)].failed = failed ? 1 : 0;
}

std::string ServerLists::CurrentMasterHost() const {
  int c = cursor_[1];
  // The default is also returned for a filled list before its first NextMaster or after its last
  // entry. CurrentMasterPort makes the same test, so host and port belong together.
  if (c < 0 || c >= static_cast<int>(lists_[1].size())) return kDefaultMasterHost;
  return lists_[1][static_cast<size_t>(c)].host;
}

int ServerLists::CurrentMasterPort() const {
  int c = cursor_[1];
  if (c < 0 || c >= static_cast<int>(lists_[1].size())) return kDefaultMasterPort;
  return lists_[1][static_cast<size_t>(c)].port;
}

std::string ServerLists::CurrentModServerHost() const {
  int c = cursor_[2];
  // Mod servers share the default host with the masters and differ only in the default port.
  if (c < 0 || c >= static_cast<int>(lists_[2].size())) return kDefaultMasterHost;
  return lists_[2][static_cast<size_t>(c)].host;
}

int ServerLists::CurrentModServerPort() const {
  int c = cursor_[2];
  if (c < 0 || c >= static_cast<int>(lists_[2].size())) return kDefaultModServerPort;
  return lists_[2][static_cast<size_t>(c)].port;
}

void ServerLists::SetChatServer(const ServerEntry& e) {
  chat_ = e;
  chat_.words[0] = chat_.words[1] = 0;
}

std::vector<std::pair<std::string, int>> ServerLists::Addresses(ServerListKind kind) const {
  // These are copies, so they stay valid when the lists change later, unlike the reference List
  // returns.
  std::vector<std::pair<std::string, int>> out;
  for (const auto& e : List(kind)) out.emplace_back(e.host, e.port);
  return out;
}

ServerLists& TheServerLists() {
  static ServerLists lists;
  return lists;
}

}  // namespace kv
