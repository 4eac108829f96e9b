// Bytes from a chat server: once as one message of the type the first byte
// picks, once as a stream the client polls (frames in parts, lying length
// fields, a close in the middle). Names must fit their fields and shown
// lines stay within the line limit.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/chat_client.h"
#include "online/online_diagnostics.h"
#include "online/server_lists.h"

namespace {

class CheckingPanel : public kv::ChatPanel {
 public:
  void ShowLine(const char* sender, std::string_view text) override {
    if (text.size() > kv::kChatLineMax + 256 || (sender && std::strlen(sender) >= kv::kChatNameSize)) std::abort();
  }
  void AddUser(const kv::CChatUser& user) override {
    if (std::strlen(user.name) >= kv::kChatNameSize) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (kv::SetOnlineDiagnosticSink([](const std::string&) {}), true);
  (void)quiet;
  if (size == 0 || size > 60000) return 0;
  kv::ServerLists lists;
  kv::ServerEntry nowhere;
  nowhere.SetHost("127.0.0.1");
  nowhere.port = 1;
  lists.SetChatServer(nowhere);
  CheckingPanel panel;
  kv::CChatClient client(lists, "Me");
  client.SetPanel(&panel);
  client.limits.poll_ms = 0;
  client.limits.reconnect_pause_ms = 0;

  static const uint32_t kTypes[] = {kv::kChatUsersAdded, kv::kChatUsersRemoved, kv::kChatData, kv::kChatUserList,
                                    kv::kChatLoginReply};
  kv::WriteBuffer frame(256);
  kv::BeginLodestarMessage(frame, kv::kChatService, kTypes[data[0] % 5]);
  frame.Append(data + 1, static_cast<uint32_t>(size - 1));
  kv::FinishLodestarMessage(frame);
  client.HandleMessage(frame.Data(), frame.Length());
  client.HandleMessage(data, static_cast<uint32_t>(size));
  for (const kv::CChatUser* u = client.users().First(); u; u = u->next.get())
    if (std::strlen(u->name) >= kv::kChatNameSize) std::abort();

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  if (write(fds[1], data, size) != static_cast<ssize_t>(size)) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  shutdown(fds[1], SHUT_WR);
  client.socket().Attach(fds[0]);
  for (int i = 0; i < 64 && !client.lost() && client.socket().Handle() >= 0; ++i) client.Poll();
  close(fds[1]);
  return 0;
}
