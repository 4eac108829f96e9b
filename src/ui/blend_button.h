// CODBlendBtn: the skinned push button every dialog uses. Its face comes
// from a cell of a button-image strip (or a three-cell bitmap of its own),
// or is a caption with a bracket frame; hovering makes it glow and fade.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "content/skin.h"
#include "ui/control.h"

namespace kv {

class Font;

class CODBlendBtn : public Control {
 public:
  CODBlendBtn(CDialog* parent, int id, const Rect& rect, std::string caption = {});
  ~CODBlendBtn() override;

  void SetStripImage(int cell_width, int cell_height, int index, SkinBitmap strip);
  // Three cells stacked vertically in "gfx/shell/<name>.bmp".
  void SetOwnBitmap(std::string_view name);
  bool has_image() const { return image_ != nullptr; }
  // Size s and weight w give Arial s/w and Arial s/(w + 200, at most heavy).
  virtual void SetFont(int size, int weight);
  void SetTextColors(Color normal, Color focused, Color hover);
  void SetFrameColors(Color pressed, Color normal);
  void SetFrame(bool on);
  void SetDisabled(bool disabled) { Enable(!disabled); }
  bool disabled() const { return !enabled(); }
  void SetBackgroundBrush(std::optional<Color> brush);
  void set_draw_parent_background(bool on) { draw_parent_background_ = on; }
  void set_text_offset(int offset) { text_offset_ = offset; }
  void set_text_format(unsigned flags) { text_format_ = flags; }
  void set_latched(bool on) { latched_ = on; Invalidate(); }
  void set_pressed_uses_glow_cell(bool on) { pressed_cell1_ = on; }
  void SetGlowTiming(double fade, double delay) { fade_ = fade; delay_ = delay; }

  // -1 without glow, else 0 (full glow) .. 31 (faded).
  int GlowLevel(double now) const;
  bool pressed() const { return pressed_; }

  // The face of the button into dc at r.
  virtual void PaintFace(Canvas& dc, const Rect& r, bool focused, bool pressed, bool force_pressed);
  virtual void PaintStripImage(Canvas& dc, const Rect& r, bool pressed);

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  bool is_button() const override { return true; }
  void OnMouseDown(int x, int y) override;
  void OnMouseUp(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseEnter() override;
  void OnFocus(bool gained) override;

 protected:
  void StartGlow();
  // The fill colour set with SetBackgroundBrush, if any.
  const std::optional<Color>& background_brush() const { return brush_; }
  Color CaptionColor() const;
  const Font& normal_font() const { return *font_; }
  const Font& bold_font() const { return *bold_; }

  std::shared_ptr<Font> font_, bold_;
  Color text_normal_ = Rgb(192, 192, 192), text_focused_ = Rgb(255, 180, 24), text_hover_ = Rgb(255, 255, 127);
  Color frame_pressed_ = Rgb(255, 255, 255), frame_normal_ = Rgb(127, 127, 127);
  unsigned text_format_ = 1;  // centred
  int text_offset_ = 0;
  bool pressed_ = false;

 private:
  void GlowTick();
  // Cell k of the button's image set into r of dc.
  void DrawCell(Canvas& dc, int k, const Rect& r, BlendMode mode) const;

  SkinBitmap image_;
  int cell_w_ = 0, cell_h_ = 0, index_ = 0;
  std::optional<Color> brush_;
  bool draw_parent_background_ = true;
  bool frame_ = true;
  bool latched_ = false;
  bool pressed_cell1_ = false;
  double fade_ = 0.5, delay_ = 0.1;
  double last_hover_ = 0;
  int ticked_level_ = -2;  // the glow level the last tick painted
};

// A click area: the blend button's behaviour without drawing its strip image.
class CODBlendBtnInvis : public CODBlendBtn {
 public:
  using CODBlendBtn::CODBlendBtn;
  void PaintStripImage(Canvas&, const Rect&, bool) override {}
  void Paint(Canvas& dc) override {
    if (!has_image()) CODBlendBtn::Paint(dc);
  }
};

}  // namespace kv
