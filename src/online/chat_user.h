// The users of the chat room the launcher is in, and the helper that copies
// wire text into the fixed-size fields the chat records keep.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

struct CChatUser {
  CChatUser(int32_t user_id, std::string_view user_name) : id(user_id) { CopyField(name, user_name); }
  virtual ~CChatUser() = default;

  char name[kChatNameSize] = {};
  int32_t id = 0;
  std::unique_ptr<CChatUser> next;
};

// Singly linked; a new user goes to the front.
class CChatUserList {
 public:
  CChatUserList() = default;
  ~CChatUserList() { Clear(); }
  CChatUserList(const CChatUserList&) = delete;
  CChatUserList& operator=(const CChatUserList&) = delete;

  CChatUser* AddFront(int32_t id, std::string_view name);
  CChatUser* Find(int32_t id) const;
  // Unlinks the user with that id; null when there is none.
  std::unique_ptr<CChatUser> Remove(int32_t id);
  void Clear();
  const CChatUser* First() const { return head_.get(); }
  int Count() const;

 private:
  std::unique_ptr<CChatUser> head_;
};

}  // namespace kv
