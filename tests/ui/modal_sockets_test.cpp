// The modal loop is where datagram replies reach their sockets: without it
// no server query run from a dialog would ever see an answer.
#include <arpa/inet.h>

#include <functional>
#include <string>

#include "base/launcher.h"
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

// A dialog that counts its paints and ends after a number of passes.
struct CountingDialog : CDialog {
  using CDialog::CDialog;
  int paints = 0, passes = 0, end_after = 0;
  std::function<void()> step;
  void PaintClient(Canvas& mem) override {
    ++paints;
    mem.Fill(0);
  }
  int StepHook() override {
    if (step) step();
    if (end_after && ++passes >= end_after) EndDialog(kIdOk);
    return 0;
  }
};

TEST_F(ModalSocketsTest, ChangeUnderAFullScreenDialogDoesNotRepaintItEveryPass) {
  const Rect full{0, 0, Launcher().launcher_width, Launcher().launcher_height};
  CountingDialog opener(0, nullptr), sub(0, nullptr);
  opener.SetRect(full);
  sub.SetRect(full);
  sub.set_no_wait(1);
  sub.end_after = 20;
  bool seen_again_dirty = false;
  opener.step = [&] {
    opener.Invalidate();
    sub.DoModal();
    seen_again_dirty = opener.dirty();
    opener.EndDialog(kIdOk);
  };
  opener.DoModal();
  EXPECT_EQ(sub.passes, 20);
  EXPECT_LE(sub.paints, 2) << "the hidden opener's change repainted the dialog over it";
  EXPECT_TRUE(seen_again_dirty) << "the opener repaints once it is seen again";
}

}  // namespace
}  // namespace kv::test
