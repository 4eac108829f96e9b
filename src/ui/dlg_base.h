// Dialog bases: CDlgBase for full-window dialogs with a heading picture and
// the fly transition, CDlgConnectableBase for the dialogs that join servers,
// and CDlgPopupBase for small pop-up boxes.
#pragma once
#include <string_view>

#include "content/skin.h"
#include "ui/dialog.h"

namespace kv {

class CODBlendBtn;

// Places a full dialog: launcher size, and the launcher window centred on
// the screen when windowed without "-tl", at 0,0 with it, and filling the
// screen (its picture scaled) in full screen.
void PlaceLauncherWindow();

class CDlgBase : public CDialog {
 public:
  CDlgBase(int template_id, CDialog* parent);
  ~CDlgBase() override;

  // Frees the current heading, then loads "gfx/shell/<name>.bmp" with its
  // rectangle (the given one, or 45,45 with the picture's size).
  void SetHeading(std::string_view name, const Rect* rect = nullptr);
  void ClearHeading() { heading_.reset(); heading_rect_ = {}; Invalidate(); }
  const SkinBitmap& heading() const { return heading_; }
  const Rect& heading_rect() const { return heading_rect_; }
  void set_no_heading(int value) { no_heading_ = value; }

  // Around the modal run of a sub-dialog opened by `button`.
  void FlyOpen(CDlgBase* sub, Control* button);
  void FlyClose();
  // Dialogs that open sub-dialogs with buttons animate on themselves.
  void set_transition_window(bool on) { transition_window_ = on; }

  // How the last fly animation went: its rounds, the easing index of its
  // last round and how long it ran.
  struct FlyRecord {
    int rounds = 0;
    int last_index = -1;
    double seconds = 0;
  };
  const FlyRecord& last_fly() const { return last_fly_; }

 protected:
  bool OnInitDialog() override;
  void PaintClient(Canvas& mem) override;
  virtual void DrawHeading(Canvas& mem);
  virtual void PaintExtras(Canvas& mem, const Rect& client) { (void)mem, (void)client; }
  void PlaceDialog();

  int no_heading_ = 0;

 private:
  struct Transition {
    Rect button, target, u;
    SkinBitmap target_heading;
    SkinBitmap own_heading;
    Rect own_rect;
    Control* opener = nullptr;
    Canvas background;
  };
  void Prepare(bool open);
  void Animate(bool open);
  void Finish(bool restore);

  Rect heading_rect_;
  SkinBitmap heading_;
  bool transition_window_ = false;
  Transition t_;
  bool target_kept_ = false;
  FlyRecord last_fly_;
};

class CDlgConnectableBase : public CDlgBase {
 public:
  using CDlgBase::CDlgBase;
  virtual void ReloadSkin() = 0;
  virtual void ReturnAfterFailedJoin() = 0;
  virtual void JoinFinished() {}
};

class CDlgPopupBase : public CDialog {
 public:
  CDlgPopupBase(int template_id, CDialog* parent) : CDialog(template_id, parent) {}

 protected:
  // Centres a box of the given size in the launcher window.
  void PlacePopup(int width, int height);
  void PaintClient(Canvas& mem) override;
  virtual void PaintExtras(Canvas& mem, const Rect& client) { (void)mem, (void)client; }
};

}  // namespace kv
