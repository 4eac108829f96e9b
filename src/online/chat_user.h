// The users of the chat room the launcher is in, and the helper that copies
// wire text into the fixed-size fields the chat records keep.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/utf8.h"

namespace kv {

// Copies at most N-1 bytes of whole characters and terminates: names arrive
// as wire strings of up to 65535 characters, the records hold far less.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  const size_t n = Utf8Fit(text, N - 1);
  if (n) std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

inline constexpr size_t kChatNameSize = 256;
// Users kept for one room. Rooms hold a few hundred at most; a server that
// announces more is not followed (each user costs a record and a row).
inline constexpr int kChatRoomUserMax = 1024;

// The name without control characters (below 32 and 127): they would bend
// the one-line rows of the user list.
std::string CleanChatUserName(std::string_view name);

struct CChatUser {
  CChatUser(int32_t user_id, std::string_view user_name) : id(user_id) { CopyField(name, CleanChatUserName(user_name)); }
  virtual ~CChatUser() = default;

  char name[kChatNameSize] = {};
  int32_t id = 0;
  std::unique_ptr<CChatUser> next;
};

// Singly linked; a new user goes to the front. Ids are unique and looked
// up in constant time; at most kChatRoomUserMax users.
class CChatUserList {
 public:
  CChatUserList() = default;
  ~CChatUserList() { Clear(); }
  CChatUserList(const CChatUserList&) = delete;
  CChatUserList& operator=(const CChatUserList&) = delete;

  // Null (nothing added) when the id is listed already or the list is full.
  CChatUser* AddFront(int32_t id, std::string_view name);
  CChatUser* Find(int32_t id) const;
  // Unlinks the user with that id; null when there is none.
  std::unique_ptr<CChatUser> Remove(int32_t id);
  void Clear();
  const CChatUser* First() const { return head_.get(); }
  int Count() const { return static_cast<int>(index_.size()); }

 private:
  std::unique_ptr<CChatUser> head_;
  std::unordered_map<int32_t, CChatUser*> index_;
};

}  // namespace kv
