// Shared pieces of the browser's dialogs: the base that keeps a joined game
// running behind them, the refresh and directory popups drawn on screen,
// and the hooks through which dialogs of other subsystems are reached.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_host.h"
#include "browser/join.h"
#include "ui/dlg_base.h"

namespace kv {

class CNetGameDoc;
class CODBlendBtn;
class CODStatic;
class CNetGameDlg;

// --- hooks for dialogs built elsewhere -------------------------------------

// The create-server dialog (internet variant, or the LAN game of the LAN
// dialog). Unset: the buttons are shown disabled.
using CreateServerRunner = std::function<void(CDlgBase& parent, bool lan)>;
void SetCreateServerRunner(CreateServerRunner runner);
const CreateServerRunner& GetCreateServerRunner();

// The chat-room mode of the internet games dialog. The chat subsystem
// supplies a pane that the dialog shows instead of its server list.
class ChatRoomPane {
 public:
  virtual ~ChatRoomPane() = default;
  // Switched into chat-room mode (create or show the pane's controls).
  virtual void Enter() = 0;
  // Switched back to the server list (hide them).
  virtual void Leave() = 0;
  // Every idle tick of the dialog while it is open, in either mode.
  virtual void Idle() {}
  // The find button in chat-room mode.
  virtual void Find() {}
  // The dialog is closing.
  virtual void Close() {}
};
using ChatRoomPaneFactory = std::function<std::unique_ptr<ChatRoomPane>(CNetGameDlg& dialog, CNetGameDoc& doc)>;
// Unset: the chat button and the mode switch are shown disabled.
void SetChatRoomPaneFactory(ChatRoomPaneFactory factory);
const ChatRoomPaneFactory& GetChatRoomPaneFactory();

// Installs the input box as the join's text prompt and the drawn directory
// popup (start-up does this once).
void InstallBrowserPrompts();

// The browser's small progress popups (refresh, waiting line): a 300 x 200
// box with a title and a Cancel button.
class CBrowserPopup : public CDlgPopupBase {
 public:
  using CDlgPopupBase::CDlgPopupBase;

 protected:
  bool OnInitDialog() override;
  // The title line; the lines below it are the popup's own.
  void PaintTitle(Canvas& mem, const Rect& client, const std::string& title);
  static Color TextColor();
};

// The directory popup drawn over `parent`; false only when it cannot be shown.
bool RunDirectoryPopup(CNetGameDoc& doc, CDialog* parent);

// --- the base of the browser's full dialogs -----------------------------------

// A strip button of a list dialog's left column: control id, caption text
// number and cell of the button strip.
struct BrowserButton {
  int id;
  int caption;
  int cell;
};

class CBrowserDlgBase : public CDlgConnectableBase, public BrowserHost {
 public:
  CBrowserDlgBase(int template_id, CDialog* parent);
  ~CBrowserDlgBase() override;

  // Skin refresh after a game switch; the base reloads the heading.
  void ReloadSkin() override;
  void ReturnAfterFailedJoin() override;

  // BrowserHost: refresh runs show the drawn popup over this dialog.
  void RunRefreshModal(CRefreshDlg& dlg) override;
  void RunEngineFrame() override;
  void QueryClientStatus() override;

  // The engine reports a game in progress.
  static bool GameInProgress();
  // Resume and disconnect buttons: back into the game, or leave it.
  void ResumeGame();
  void DisconnectGame();

  // Callbacks a join from this dialog reports to.
  JoinDialog JoinCallbacks();

 protected:
  bool OnInitDialog() override;
  // Keeps the engine running while it is in front (a joined game): returns 1
  // while it runs, else shows the dialog again and returns 0.
  int StepHook() override;
  // Redraw after a failed join or return from the game.
  virtual void RedrawAfterJoin() { Invalidate(); }
  // The dialog shows again after a game was in front.
  virtual void BackFromGame() {}
  bool game_was_front_ = false;

  CODBlendBtn* AddButton(int id, const Rect& rect, int caption_text, int cell);
  // The list dialogs' left column of strip buttons, top to bottom.
  void AddButtonColumn(const std::vector<BrowserButton>& buttons);
  // Where the list dialogs put their list: right of the button column.
  static Rect ServerListRect();
  // A one-line text under the list, in the help colour.
  CODStatic* AddStatusLine(int id, const Rect& rect);
  CODStatic* AddHelp(int id, const Rect& rect, int text);
  // Shows and enables the resume and disconnect buttons by the game state.
  void UpdateGameButtons(int resume_id, int disconnect_id);

  std::string heading_name_;
};

}  // namespace kv
