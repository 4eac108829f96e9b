// What the chat client shows: the chat panel of the internet games dialog,
// the headless chat tool, or a test. Every part is optional.
#pragma once
#include <string>
#include <string_view>

namespace kv {

struct CChatUser;
class CChatUserList;

class ChatPanel {
 public:
  virtual ~ChatPanel() = default;
  // Lines are shown only while the panel is open.
  virtual bool IsOpen() const { return true; }
  // A chat line; `sender` null for a system line.
  virtual void ShowLine(const char* sender, std::string_view text) = 0;
  // An emote ("/me waves" from Ann): a system line "Ann waves" unless the
  // panel shows emotes its own way.
  virtual void ShowEmote(const char* sender, std::string_view text) {
    ShowLine(nullptr, std::string(sender) + " " + std::string(text));
  }
  virtual void SetOwnName(const std::string& name) { (void)name; }
  virtual void AddUser(const CChatUser& user) { (void)user; }
  virtual void RemoveUser(const CChatUser& user) { (void)user; }
  virtual void RebuildUsers(const CChatUserList& users) { (void)users; }
  virtual void SetRoomTitle(const std::string& title) { (void)title; }
};

}  // namespace kv
