// The modal loop is where datagram replies reach their sockets: without it
// no server query run from a dialog would ever see an answer.
#include <arpa/inet.h>

#include <string>

#include "platform/async_socket.h"
#include "platform/event_loop.h"
#include "ui/dialog.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

class EndingSocket : public CAsyncSocket {
 public:
  explicit EndingSocket(CDialog& d) : dialog_(d) {}
  void OnReceive(int) override {
    char buf[64];
    int n = Receive(buf, sizeof buf);
    if (n > 0 && std::string(buf, static_cast<size_t>(n)) == "pong") dialog_.EndDialog(42);
  }

 private:
  CDialog& dialog_;
};

using ModalSocketsTest = UiTest;

TEST_F(ModalSocketsTest, ModalLoopDeliversReadNotifications) {
  CDialog dialog(0, nullptr);
  EndingSocket listener(dialog);
  ASSERT_TRUE(listener.Create(0, CAsyncSocket::FD_READ));
  CAsyncSocket sender;
  ASSERT_TRUE(sender.Create(0, 0));
  ASSERT_EQ(sender.SendTo("pong", 4, inet_addr("127.0.0.1"), listener.LocalPort()), 4);
  // Ends the loop after its first pass if the datagram was not delivered.
  InputEvent quit;
  quit.type = InputType::kQuit;
  PostInputEvent(quit);
  EXPECT_EQ(dialog.DoModal(), 42);
  ClearPostedEvents();
}

}  // namespace
}  // namespace kv::test
