// Helpers for the chat tests: a panel that records what the client shows,
// the launcher's own texts, and a pump that polls clients until something
// holds or a time limit passes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "content/text_table.h"
#include "online/chat_client.h"
#include "online/online_diagnostics.h"
#include "online/server_lists.h"
#include "platform/clock.h"

namespace kv::test {

class RecordingPanel : public ChatPanel {
 public:
  bool IsOpen() const override { return open; }
  void ShowLine(const char* sender, std::string_view text) override {
    std::string t(text);
    t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }), t.end());
    lines.push_back(sender ? "<" + std::string(sender) + "> " + t : t);
  }
  void SetOwnName(const std::string& name) override { own = name; }
  void AddUser(const CChatUser& user) override { shown_users.push_back(user.name); }
  void RemoveUser(const CChatUser& user) override {
    shown_users.erase(std::remove(shown_users.begin(), shown_users.end(), std::string(user.name)), shown_users.end());
  }
  void RebuildUsers(const CChatUserList& users) override {
    shown_users.clear();
    for (const CChatUser* u = users.First(); u; u = u->next.get()) shown_users.push_back(u->name);
  }
  void SetRoomTitle(const std::string& t) override { title = t; }

  bool Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
  bool ShowsUser(const std::string& name) const {
    return std::find(shown_users.begin(), shown_users.end(), name) != shown_users.end();
  }

  bool open = true;
  std::vector<std::string> lines;
  std::vector<std::string> shown_users;
  std::string own, title;
};

// Loads the bundled text table, so lines read as the player reads them.
inline void UseBundledTexts() { LoadResourceTexts(KV_SOURCE_DIR "/data/game/tessaly/gfx/shell/strings.lst"); }

// Short limits so failures end quickly on loopback.
inline ChatLimits QuickLimits() {
  ChatLimits l;
  l.connect_ms = 1000;
  l.login_reply_ms = 1000;
  l.reconnect_pause_ms = 0;
  l.room_query_total_ms = 2000;
  l.search_tail_ms = 300;
  return l;
}

// A client with its own server lists (the chat server slot is per launcher)
// and a panel.
struct TestClient {
  TestClient(const std::string& name, uint16_t directory_port) : lists(std::make_unique<ServerLists>()) {
    if (directory_port) lists->Add(ServerListKind::kDirectory, "127.0.0.1", directory_port);
    client = std::make_unique<CChatClient>(*lists, name);
    client->SetPanel(&panel);
    client->limits = QuickLimits();
    client->dir_request = &dir;
    dir.connect_ms = 1000;
    dir.receive_ms = 2000;
  }
  void PointAt(uint16_t port) {
    ServerEntry e;
    e.SetHost("127.0.0.1");
    e.port = port;
    lists->SetChatServer(e);
  }
  CChatClient* operator->() { return client.get(); }

  std::unique_ptr<ServerLists> lists;
  DirRequest dir;
  RecordingPanel panel;
  std::unique_ptr<CChatClient> client;
};

// Polls every client until `done` holds; false after `ms`.
inline bool PumpUntil(std::initializer_list<TestClient*> clients, const std::function<bool()>& done, int ms = 3000) {
  const double end = MonotonicSeconds() + ms / 1000.0;
  while (MonotonicSeconds() < end) {
    if (done()) return true;
    for (TestClient* c : clients) c->client->Poll();
    if (clients.size() == 0) ::usleep(2000);
  }
  return done();
}

}  // namespace kv::test
