/*
 * Builds the filter dialog's controls in code and moves values between them and choices_, the
 * working copy of one settings section. OnInitDialog creates the controls, loads the section and
 * shows it. A click on a proxy or secure box applies the exclusion rule, then reads the other
 * controls and redraws them all. The settings are written only in OnOK, after a last read.
 */
#include "browser/filter_dlg.h"

#include <cstdio>

#include "base/launcher.h"
#include "base/param_text.h"
#include "browser/filters.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/combo_box.h"
#include "ui/static_text.h"
#include "ui/ui_hooks.h"

namespace kv {

class CODPingComboBox : public CODComboBox {
 public:
  using CODComboBox::CODComboBox;
  // Adds the entries in kPingLimits order, because the list's selection is used directly as
  // ping_index.
  void Fill() {
    for (int ms : kPingLimits) {
      char text[32];
      std::snprintf(text, sizeof text, "%i ms", ms);
      AddText(text);
    }
  }
};

namespace {

constexpr int kTextTitle = 160;
constexpr int kTextOk = 253;
constexpr int kTextCancel = 251;

struct BoxDef {
  int id;
  int text;
  int x, y;
};

// Left column, then right column.
const BoxDef kBoxes[] = {
    {CFilterDialog::kIdResponded, 161, 50, 130},    {CFilterDialog::kIdPing, 162, 50, 158},
    {CFilterDialog::kIdFull, 163, 50, 186},         {CFilterDialog::kIdEmpty, 164, 50, 214},
    {CFilterDialog::kIdFavorites, 165, 50, 242},    {CFilterDialog::kIdMap, 563, 50, 270},
    {CFilterDialog::kIdGame, 504, 50, 298},         {CFilterDialog::kIdOs, 564, 390, 130},
    {CFilterDialog::kIdDedicated, 565, 390, 158},   {CFilterDialog::kIdSecure, 595, 390, 186},
    {CFilterDialog::kIdProxiesOnly, 583, 390, 214}, {CFilterDialog::kIdNoProxies, 584, 390, 242},
    {CFilterDialog::kIdRecent, 2827, 390, 270},
};

}  // namespace

// The flag and the section are independent: spectator only disables boxes, so the caller must also
// pass the section that belongs to the spectator games.
CFilterDialog::CFilterDialog(CDialog* parent, std::string section, bool spectator)
    : CDlgBase(0, parent), section_(std::move(section)), spectator_(spectator) {
  SetHeading("head_filter");
}

// Gives null when the control is not a check box. The callers here use the result unchecked, so
// they rely on OnInitDialog having added every entry of kBoxes.
CODBlendCheckBox* CFilterDialog::box(int id) const { return dynamic_cast<CODBlendCheckBox*>(Item(id)); }

bool CFilterDialog::OnInitDialog() {
  CDlgBase::OnInitDialog();
  MainButtonStrip().Load();
  auto* title = Add<CODStatic>(kIdTitle, Rect{50, 100, 400, 20}, TextByNumber(kTextTitle));
  title->SetFont(14, kWeightBold);
  title->SetColor(ColorFromTable(ColourByName("HELP_COLOR")));
  for (const BoxDef& b : kBoxes) {
    // Left boxes are 205 wide and end at x 255, just short of the ping, map and game controls at
    // 262; the right column has no such neighbours.
    auto* c = Add<CODBlendCheckBox>(b.id, Rect{b.x, b.y, b.x < 300 ? 205 : 230, 20}, TextByNumber(b.text));
    c->SetFont(12, kWeightNormal);
  }
  auto* ping = Add<CODPingComboBox>(kIdPingList, Rect{262, 157, 100, 21});
  ping->Fill();
  ping->SetListHeight(126);
  ping_list_ = ping;
  map_name_ = Add<CBorderLessEdit>(kIdMapName, Rect{262, 270, 100, 20});
  map_name_->set_limit(kFilterMapMax);
  game_list_ = Add<CODComboBox>(kIdGameList, Rect{262, 297, 100, 21});
  // The edition lists its own game only: the game filter is offered only
  // while a custom game is active, with the installed games to choose from.
  const bool custom = CustomGameActive(ActiveFilterGame());
  if (custom)
    for (const std::string& dir : FilterGameChoices()) game_list_->AddText(dir);
  else
    game_list_->AddText(kBrandedGameDir);
  // Without a custom game the box is hidden but still exists, so its stored state passes through
  // ShowChoices and ReadBoxes and is saved back unchanged.
  box(kIdGame)->Show(custom);
  box(kIdGame)->Enable(false);  // on whatever is stored
  game_list_->Show(custom);

  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const SkinBitmap& strip = MainButtonStrip().bitmap();
  const int y = Launcher().launcher_height - 70;
  // The two buttons sit 20 pixels apart around the middle: at a launcher width of 800, OK ends at
  // 390 and Cancel starts at 410.
  auto* ok = Add<CODBlendBtn>(kIdOk, Rect{Launcher().launcher_width / 2 - 10 - bw, y, bw, bh}, TextByNumber(kTextOk));
  auto* cancel = Add<CODBlendBtn>(kIdCancel, Rect{Launcher().launcher_width / 2 + 10, y, bw, bh}, TextByNumber(kTextCancel));
  for (CODBlendBtn* b : {ok, cancel}) {
    b->SetFont(12, kWeightBold);
    if (strip) b->SetStripImage(bw, bh, b == ok ? 22 : 14, strip);
  }

  // Must follow the creation of the controls, since ShowChoices writes to all of them.
  choices_ = LoadFilterChoices(section_);
  // With a custom game the filter counts as on, so the disabled box shows a tick and OK stores it
  // that way.
  if (custom) choices_.game = true;
  ShowChoices();
  // The spectator list always holds proxies only, whatever is stored.
  if (spectator_)
    for (int id : {kIdSecure, kIdProxiesOnly, kIdNoProxies}) box(id)->Enable(false);
  SetFocus(ok);
  return true;
}

void CFilterDialog::ShowChoices() {
  box(kIdResponded)->SetChecked(choices_.responded);
  box(kIdPing)->SetChecked(choices_.ping);
  box(kIdFull)->SetChecked(choices_.not_full);
  box(kIdEmpty)->SetChecked(choices_.not_empty);
  box(kIdFavorites)->SetChecked(choices_.favorites);
  box(kIdRecent)->SetChecked(choices_.recent);
  box(kIdGame)->SetChecked(choices_.game);
  box(kIdMap)->SetChecked(choices_.map);
  box(kIdOs)->SetChecked(choices_.linux_only);
  box(kIdDedicated)->SetChecked(choices_.dedicated);
  box(kIdSecure)->SetChecked(choices_.secure);
  box(kIdProxiesOnly)->SetChecked(choices_.proxies_only);
  box(kIdNoProxies)->SetChecked(choices_.no_proxies);
  ping_list_->Select(choices_.ping_index);
  // Both sides are lower case here: LoadFilterChoices takes the name from FilterGameDir, and the
  // list's entries come from FilterGameChoices or the edition's own name.
  game_list_->Select(game_list_->FindText(choices_.game_dir));
  map_name_->SetText(choices_.map_name);
}

// Leaves out secure and the two proxy boxes, which reach choices_ through the setters in
// OnCommand. In the spectator dialog those boxes are disabled, so their loaded values are saved
// back as they were.
void CFilterDialog::ReadBoxes() {
  choices_.responded = box(kIdResponded)->checked();
  choices_.ping = box(kIdPing)->checked();
  choices_.not_full = box(kIdFull)->checked();
  choices_.not_empty = box(kIdEmpty)->checked();
  choices_.favorites = box(kIdFavorites)->checked();
  choices_.recent = box(kIdRecent)->checked();
  choices_.game = box(kIdGame)->checked();
  choices_.map = box(kIdMap)->checked();
  choices_.linux_only = box(kIdOs)->checked();
  choices_.dedicated = box(kIdDedicated)->checked();
  // With nothing selected the previous index stays, whereas an empty game selection below clears
  // game_dir.
  if (ping_list_->selection() >= 0) choices_.ping_index = ping_list_->selection();
  int game = game_list_->selection();
  choices_.game_dir = game >= 0 ? game_list_->ItemText(game) : std::string();
  choices_.map_name = CleanFilterMapName(map_name_->text());
}

void CFilterDialog::OnCommand(int id, Control* from) {
  switch (id) {
    case kIdProxiesOnly: choices_.SetProxiesOnly(box(id)->checked()); break;
    case kIdNoProxies: choices_.SetNoProxies(box(id)->checked()); break;
    case kIdSecure: choices_.SetSecure(box(id)->checked()); break;
    default: CDlgBase::OnCommand(id, from); return;
  }
  // Reading first keeps edits that are not yet in choices_, such as a typed map name; ShowChoices
  // alone would overwrite them with older values. Ticking proxies only while secure is on clears
  // secure in choices_, and the redraw then removes its tick.
  ReadBoxes();
  ShowChoices();
}

void CFilterDialog::OnOK() {
  ReadBoxes();
  // With "-vellum" the game filter is stored as on and the stored game name is left alone.
  SaveFilterChoices(section_, choices_, FindSwitch("-vellum") != nullptr);
  EndDialog(kIdOk);
}

int CFilterDialog::StepHook() { return RunBackgroundStep(); }

}  // namespace kv
