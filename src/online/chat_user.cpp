#include "online/chat_user.h"

namespace kv {

CChatUser* CChatUserList::AddFront(int32_t id, std::string_view name) {
  auto user = std::make_unique<CChatUser>(id, name);
  user->next = std::move(head_);
  head_ = std::move(user);
  return head_.get();
}

CChatUser* CChatUserList::Find(int32_t id) const {
  for (CChatUser* u = head_.get(); u; u = u->next.get())
    if (u->id == id) return u;
  return nullptr;
}

std::unique_ptr<CChatUser> CChatUserList::Remove(int32_t id) {
  for (std::unique_ptr<CChatUser>* link = &head_; *link; link = &(*link)->next) {
    if ((*link)->id != id) continue;
    std::unique_ptr<CChatUser> user = std::move(*link);
    *link = std::move(user->next);
    return user;
  }
  return nullptr;
}

void CChatUserList::Clear() {
  // Iteratively, so a server that sent thousands of users cannot exhaust
  // the stack through a chain of destructors.
  while (head_) head_ = std::move(head_->next);
}

int CChatUserList::Count() const {
  int n = 0;
  for (const CChatUser* u = head_.get(); u; u = u->next.get()) ++n;
  return n;
}

}  // namespace kv
