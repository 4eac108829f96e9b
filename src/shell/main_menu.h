// The main menu (CKVMainDlg), run modally by start-up for the whole
// process: it starts the engine and returns to it, opens the multiplayer
// browser, configuration, custom games and the readme, and ends the launcher.
#pragma once
#include <functional>
#include <string>

#include "ui/dlg_base.h"

namespace kv {

class CODBlendBtn;
class CODStatic;

// Runs the menu; returns when it closes, with the menu's result, or
// kMenuNotShown when the launcher window could not be opened (said on screen
// or on standard error).
inline constexpr int kMenuNotShown = -2;
int RunMainMenu();

// The menu's banner: the edition's name, or the active custom game's in capitals.
std::string MenuTitle();

// Sub-dialogs that live in other subsystems register here; a button whose
// dialog is not registered is shown disabled.
enum class MenuDialog { kConfigure, kMultiplayer, kCustomGame };
using MenuDialogRunner = std::function<void(CDlgBase& menu, Control* button)>;
void SetMenuDialog(MenuDialog which, MenuDialogRunner runner);

// Control numbers of the menu's template.
enum MainMenuId : int {
  kIdQuit = 1,
  kIdMultiplayer = 1015,
  kIdConfigure = 1017,
  kIdReadme = 1018,
  kIdReturn = 1019,
  kIdPreviews = 1024,
  kIdCustomGame = 1025,
  kIdManual = 1029,
  kIdConsole = 1167,
  kIdMinimise = 1173,
  kIdClose = 1174,
};

class CKVMainDlg : public CDlgBase {
 public:
  CKVMainDlg();
  ~CKVMainDlg() override;

  // Brings the engine to the front and, when text is not empty, sends it as
  // console text (data, never a format). With run_frame: one forced frame,
  // then the engine steps back behind the menu.
  void StartAndSend(bool run_frame, const std::string& text);
  bool ActivateEngine(bool hidden);
  void LayoutMenu(bool engine_running, bool force);
  // Lays the menu out for the current game state.
  void LayoutForGameState();
  void Quit();
  // After a change of game directory: the new game's strip, background and texts.
  void ReloadSkin();

  bool laid_out_running() const { return laid_out_running_; }
  bool console() const { return console_; }
  bool first_pass_done() const { return first_pass_done_; }
  CODBlendBtn* button(int id) const;
  CODStatic* help(int id) const;

  // The current menu (while it runs), for the pending-command and hosting paths.
  static CKVMainDlg* Current();

 protected:
  bool OnInitDialog() override;
  int StepHook() override;
  void AfterMessages() override;
  bool PreTranslate(const InputEvent& event) override;
  void OnCommand(int id, Control* from) override;
  void OnClose() override { Quit(); }
  void OnCancel() override {}
  void OnActivate(bool active) override;
  void PaintExtras(Canvas& mem, const Rect& client) override;

 private:
  struct Row;
  void CreateControls();
  void AssignImages();
  void LoadExtraSkin();
  void RunSubDialog(MenuDialog which, Control* button);
  void OnMultiplayer(Control* button);
  void OnReadme(Control* button);
  void OnDocument(int text_number);
  void OpenStartupDialog();
  // False for a button whose dialog is not part of this build.
  bool ButtonAvailable(int id) const;
  void ShowEngineFromMenu();
  bool InGame() const;

  bool laid_out_running_ = false;
  bool laid_out_once_ = false;
  bool console_ = false;
  bool vellum_ = false;
  bool no_prompt_ = false;
  bool first_pass_done_ = false;
  bool engine_was_running_ = false;
  bool returned_ = false;
  double last_return_ = 0;
};

}  // namespace kv
