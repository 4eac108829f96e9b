/*
 * Keeps a room's users in a list that owns its nodes through the next links, beside an index of
 * raw pointers by id; each change must update both.
 */
#include "online/chat_user.h"

#include <string>

namespace kv {

std::string CleanChatUserName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // The cast keeps UTF-8 bytes from 128 up, which a signed char would make negative and drop.
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
  return out;
}

CChatUser* CChatUserList::AddFront(int32_t id, std::string_view name) {
  if (static_cast<int>(index_.size()) >= kChatRoomUserMax || index_.count(id)) return nullptr;
  auto user = std::make_unique<CChatUser>(id, name);
  user->next = std::move(head_);
  head_ = std::move(user);
  index_[id] = head_.get();
  return head_.get();
}

CChatUser* CChatUserList::Find(int32_t id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : it->second;
}

std::unique_ptr<CChatUser> CChatUserList::Remove(int32_t id) {
  for (std::unique_ptr<CChatUser>* link = &head_; *link; link = &(*link)->next) {
    if ((*link)->id != id) continue;
    // Taking next out below leaves the returned user's link null, so destroying that user cannot
    // take the rest of the list along.
    std::unique_ptr<CChatUser> user = std::move(*link);
    *link = std::move(user->next);
    index_.erase(id);
    return user;
  }
  return nullptr;
}

void CChatUserList::Clear() {
  // Iteratively, so a server that sent thousands of users cannot exhaust
  // the stack through a chain of destructors.
  while (head_) head_ = std::move(head_->next);
  index_.clear();
}

}  // namespace kv
