/*
 * Shows the readme file beside a single closing button. OnInitDialog loads the text, evens out its
 * line ends and hands it to the view, or shows a text table entry when the file can't be loaded.
 */
#include "ui/readme_dlg.h"

#include "content/file_system.h"
#include "content/text_table.h"
#include "base/launcher.h"
#include "ui/blend_button.h"
#include "ui/text_view.h"

namespace kv {

std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // The LF is written at the CR, and a following LF is skipped, so "a\r\nb\rc" becomes
      // "a\nb\nc".
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

CReadmeDlg::CReadmeDlg(CDialog* parent) : CDlgBase(0, parent) { SetHeading("head_readme"); }

bool CReadmeDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  auto* done = Add<CODBlendBtn>(kIdOk, Rect{50, 140, bw, bh}, TextByNumber(247));
  if (const SkinBitmap& strip = MainButtonStrip().bitmap()) done->SetStripImage(bw, bh, 19, strip);
  int x = 50 + bw + 20;
  const LauncherValues& l = Launcher();
  // The view takes what is left of the launcher window, less margins of 30 at the right and 50 at
  // the bottom.
  view_ = Add<CODEdit>(1002, Rect{x, 140, l.launcher_width - 30 - x, l.launcher_height - 50 - 140});
  std::optional<std::string> text = LoadFile("readme.txt");
  view_->SetText(text ? NormaliseLineEnds(*text) : TextByNumber(229));
  SetFocus(done);
  return true;
}

}  // namespace kv
