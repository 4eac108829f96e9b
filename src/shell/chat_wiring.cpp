#include "shell/chat_wiring.h"

#include <memory>

#include "base/launcher.h"
#include "browser/browser_ui.h"
#include "browser/net_game_dlg.h"
#include "browser/player_config.h"
#include "online/chat_pane.h"
#include "online/server_lists.h"
#include "ui/named_dialogs.h"

namespace kv {

namespace {

// The chat panel where the dialog shows its server list, status and totals.
class BrowserChatRooms : public ChatRoomPane {
 public:
  explicit BrowserChatRooms(CNetGameDlg& dialog) : dialog_(dialog) {}

  void Enter() override {
    if (!pane_) {
      // The dialog's own Find button searches players here.
      pane_ = std::make_unique<CKVChatPane>(dialog_, Area(), TheServerLists(), PlayerName, false);
    }
    // The room fetch and login block: they wait for the first idle tick, so
    // the dialog is on screen with "Connecting..." while they run.
    open_pending_ = true;
  }
  void Leave() override {
    open_pending_ = false;
    if (pane_) pane_->Hide();
  }
  void Idle() override {
    if (!pane_) return;
    if (open_pending_) {
      open_pending_ = false;
      // The connection is polled on every idle pass from now on, in either
      // mode; the client has the dialogs' wait end when the server sends.
      pane_->Open();
    }
    pane_->Idle();
  }
  void Find() override {
    if (pane_ && pane_->visible()) pane_->Find();
  }
  void Close() override {
    if (pane_ && pane_->client()) pane_->client()->Disconnect();
  }

  CKVChatPane* pane() const { return pane_.get(); }

 private:
  Rect Area() const {
    Rect r{20, 112, Launcher().launcher_width - 40, 330};
    if (Control* list = dialog_.Item(CNetGameDlg::kIdList)) r = list->rect();
    if (Control* totals = dialog_.Item(CNetGameDlg::kIdTotals)) r.h = totals->rect().bottom() - r.y;
    return r;
  }

  CNetGameDlg& dialog_;
  std::unique_ptr<CKVChatPane> pane_;
  bool open_pending_ = false;
};

}  // namespace

CKVChatPane* ChatPaneOf(ChatRoomPane* rooms) {
  auto* b = dynamic_cast<BrowserChatRooms*>(rooms);
  return b ? b->pane() : nullptr;
}

void WireChatDialogs() {
  SetChatRoomPaneFactory([](CNetGameDlg& dialog, CNetGameDoc&) -> std::unique_ptr<ChatRoomPane> {
    return std::make_unique<BrowserChatRooms>(dialog);
  });
  RegisterNamedDialog("chat", [](CDlgBase& parent) {
    // As the multiplayer dialog's Chat button runs it: with the browser open.
    const bool was_open = Launcher().browser_open;
    Launcher().browser_open = true;
    CNetGameDlg(&parent, CNetGameDlg::Mode::kChatRooms).DoModal();
    Launcher().browser_open = was_open;
  });
}

}  // namespace kv
