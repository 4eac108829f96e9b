#include "mods/custom_games_dlg.h"

#include <cstdio>

#include "base/launcher.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "mods/mod_install.h"
#include "mods/mod_progress_dlg.h"
#include "mods/mod_refresh.h"
#include "online/server_lists.h"
#include "platform/process.h"
#include "platform/text_util.h"
#include "platform/window.h"
#include "ui/blend_button.h"
#include "ui/document_target.h"
#include "ui/list_ctrl.h"

namespace kv {

namespace {

constexpr const char* kSortSetting = "Mod Sort Order";
constexpr int kColumns = 8;
constexpr int kColumnWidths[kColumns] = {100, 128, 52, 60, 46, 92, 53, 53};

bool Named(const std::string& value) { return !value.empty() && !EqualNoCase(value, "none"); }

std::string Cell(const ModRecord* r, int column) {
  char buf[64];
  switch (column) {
    case 0: return ModValue(r, "type");
    case 1: return ModValue(r, "game");
    case 2: return ModFind(r, "version") ? ModValue(r, "version") : std::string("0");
    case 3:
      std::snprintf(buf, sizeof buf, "%.1fmb", static_cast<double>(ModNumber(r, "size")) / 1048576.0);
      return buf;
    case 4:
      std::snprintf(buf, sizeof buf, "%.1f", ModFind(r, "rating") ? std::strtod(ModValue(r, "rating").c_str(), nullptr) : 0.0);
      return buf;
    case 5:
      if (ModNumber(r, "installed") == 0) return TextByNumber(539);
      return TextByNumber(ModNumber(r, "newversion") != 0 ? 540 : 538);
    case 6: return std::to_string(static_cast<int>(ModNumber(r, "servers")));
    case 7: return std::to_string(static_cast<int>(ModNumber(r, "players")));
  }
  return {};
}

}  // namespace

// Two lines a row: the columns, then the mod's web address.
class CModListCtrl : public CODListCtrl {
 public:
  using CODListCtrl::CODListCtrl;

 protected:
  void DrawRow(Canvas& dc, const Rect& r, int index, const ListRow& row) override {
    (void)index;
    const bool selected = (row.flags & kRowSelected) != 0;
    if (selected) dc.Fill(r, selected_fill());
    const auto* mod = static_cast<const ModRecord*>(row.data);
    // Not installed in grey, an update available in a brighter tone.
    Color color = selected ? selected_text_color() : text_color();
    if (!selected && ModNumber(mod, "installed") == 0) color = Rgb(150, 140, 130);
    if (!selected && ModNumber(mod, "newversion") != 0) color = Rgb(255, 220, 90);
    const Rect top{r.x, r.y, r.w, r.h / 2};
    for (int c = 0; c < column_count() && c < static_cast<int>(row.cells.size()); ++c)
      DrawCellText(dc, CellRect(top, c), row.cells[c], color);
    std::string second = TextByNumber(537) + "  " + ModValue(mod, "url_info");
    DrawCellText(dc, Rect{r.x + 12, r.y + r.h / 2, r.w - 12, r.h - r.h / 2}, second,
                 selected ? selected_text_color() : Rgb(170, 120, 60));
  }
};

CCustomGamesDlg::CCustomGamesDlg(CDialog* parent) : CDlgBase(0, parent) { SetHeading("head_custom"); }

CCustomGamesDlg::~CCustomGamesDlg() { FreeModList(records_); }

CODListCtrl* CCustomGamesDlg::list() const { return list_; }

CODBlendBtn* CCustomGamesDlg::button(int id) const { return dynamic_cast<CODBlendBtn*>(Item(id)); }

bool CCustomGamesDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  const LauncherValues& l = Launcher();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const int gap = 10;
  const int rows_top = l.launcher_height - 30 - 2 * bh - gap;
  list_ = Add<CModListCtrl>(kIdList, Rect{20, 120, l.launcher_width - 40, rows_top - 10 - 120});
  list_->SetRowHeight(30);
  for (int c = 0; c < kColumns; ++c) list_->AddColumn(TextByNumber(506 + c), kColumnWidths[c]);
  list_->LoadSortHistory(kSortSetting);

  struct B {
    int id, text, row, col;
  } buttons[] = {{kIdActivate, 531, 0, 0}, {kIdDeactivate, 536, 0, 1}, {kIdInstall, 532, 0, 2},
                 {kIdRefresh, 535, 1, 0},  {kIdVisit, 534, 1, 1},      {kIdOk, 247, 1, 2}};
  const int left = (l.launcher_width - 3 * bw - 2 * gap) / 2;
  for (const B& b : buttons) {
    auto* btn = Add<CODBlendBtn>(b.id, Rect{left + b.col * (bw + gap), rows_top + b.row * (bh + gap), bw, bh},
                                 TextByNumber(b.text));
    btn->SetFont(12, kWeightBold);
    btn->SetFrame(true);
  }

  for (const ModRecord* r = ModRegistryHead(); r; r = r->next) {
    ModRecord* copy = CopyModRecord(r);
    copy->next = records_;
    records_ = copy;
  }
  Fill();
  SetFocus(list_);
  return true;
}

ModRecord* CCustomGamesDlg::SelectedMod() const {
  return list_ ? static_cast<ModRecord*>(list_->RowData(list_->selected())) : nullptr;
}

void CCustomGamesDlg::Sort() {
  std::vector<int> keys = list_->sort_history();
  list_->Sort([&keys](const ListRow& a, const ListRow& b) {
    return CompareMods(static_cast<const ModRecord*>(a.data), static_cast<const ModRecord*>(b.data), keys);
  });
}

void CCustomGamesDlg::Fill() {
  list_->SuspendSelectOnAdd(true);
  list_->RemoveAllRows();
  for (ModRecord* r = records_; r; r = r->next) {
    if (EqualNoCase(ModValue(r, "gamedir"), "tessaly")) continue;
    std::vector<std::string> cells;
    for (int c = 0; c < kColumns; ++c) cells.push_back(Cell(r, c));
    list_->AddRow(r, std::move(cells));
  }
  list_->SuspendSelectOnAdd(false);
  Sort();
  list_->Select(list_->count() > 0 ? 0 : -1);
  UpdateButtons();
  Invalidate();
}

void CCustomGamesDlg::UpdateButtons() {
  const ModRecord* current = CurrentMod();
  button(kIdDeactivate)->SetDisabled(!current || current == BaseGameMod());
  const ModRecord* mod = SelectedMod();
  button(kIdActivate)->SetDisabled(!mod);
  button(kIdVisit)->SetDisabled(!mod || !Named(ModValue(mod, "url_info")));
  button(kIdInstall)->SetDisabled(!mod || !Named(ModValue(mod, "url_dl")));
}

void CCustomGamesDlg::Activate() {
  ModRecord* mod = SelectedMod();
  if (!mod) return;
  const std::string game = ModValue(mod, "game");
  const ModRecord* reg = FindMod(ModRegistryHead(), ModValue(mod, "gamedir"));
  if (ModNumber(mod, "installed") == 0 || !reg) {
    ShowTextFormatted(0, 550, {game});
    return;
  }
  if (ModNumber(mod, "newversion") != 0 && ShowTextFormatted(0, 544, {game}) != kPromptOk) return;
  if (ActivateMod(reg) == ModActivation::Activated) SetHeading("head_custom");
  UpdateButtons();
  Invalidate();
}

void CCustomGamesDlg::Deactivate() {
  if (CurrentMod() != BaseGameMod()) {
    if (ActivateMod(nullptr) == ModActivation::Activated) SetHeading("head_custom");
  } else {
    ClearCurrentMod();
  }
  UpdateButtons();
  Invalidate();
}

void CCustomGamesDlg::VisitSite() {
  ModRecord* mod = SelectedMod();
  if (!mod) return;
  const std::string url = ModValue(mod, "url_info");
  // Only web addresses are handed to the desktop; a catalogue cannot name a program.
  const std::string target = ResolveDocumentTarget(url, {});
  if (target.empty() || !OpenWithDefaultHandler(target)) {
    ShowTextFormatted(0, 90, {url});
    return;
  }
  MainWindow().Minimize();
}

void CCustomGamesDlg::Refresh() {
  list_->RemoveAllRows();
  UpdateButtons();
  Invalidate();
  ModRecord* catalogue = nullptr;
  {
    CModRefreshDlg window(CModRefreshDlg::kList, TheServerLists(), nullptr, this);
    window.DoModal();
    catalogue = window.TakeResult();
  }
  FreeModList(records_);
  records_ = CopyRegistryList();
  MergeCatalogue(&records_, catalogue);
  ZeroModCounts(records_);
  {
    CModRefreshDlg window(CModRefreshDlg::kCounts, TheServerLists(), &records_, this);
    window.DoModal();
  }
  Fill();
}

void CCustomGamesDlg::Install() {
  ModRecord* mod = SelectedMod();
  if (!mod) return;
  auto view = std::make_shared<ModDownloadView>();
  view->heading = FormatText(514, {ModValue(mod, "game")});
  ModInstallHooks hooks;
  hooks.notice = [this] { return ShowDownloadNotice(this); };
  hooks.download.status = [view](const std::string& s) { view->status = s; };
  hooks.download.message = [](const std::string& s) { ShowMessage(0, s); };
  hooks.download.confirm_install = [](const std::string& name) {
    return ShowTextFormatted(0, 556, {name}) == kPromptOk;
  };
  hooks.run = [this, view](ModDownload& download) {
    CModDownloadDlg window(download, view, this);
    window.DoModal();
  };
  InstallMod(mod, TheServerLists(), WriteRoot(), hooks);
  // The row's state changed, and the registry may hold a new record.
  ModRecord* keep = mod;
  Fill();
  int row = list_->FindData(keep);
  if (row >= 0) list_->Select(row);
  SetHeading("head_custom");
  UpdateButtons();
  Invalidate();
}

void CCustomGamesDlg::OnCommand(int id, Control* from) {
  switch (id) {
    case kIdActivate: Activate(); break;
    case kIdDeactivate: Deactivate(); break;
    case kIdInstall: Install(); break;
    case kIdRefresh: Refresh(); break;
    case kIdVisit: VisitSite(); break;
    default: CDlgBase::OnCommand(id, from); break;
  }
}

void CCustomGamesDlg::OnNotify(int id, int code, Control* from) {
  if (id != kIdList) return CDlgBase::OnNotify(id, code, from);
  if (code == kNotifySelChange) UpdateButtons();
  if (code == kNotifyDoubleClick) Activate();
  if (code == kNotifyHeaderClick && list_->clicked_column() >= 0) {
    list_->MakeSortColumnPrimary(list_->clicked_column() + 1);
    Sort();
    Invalidate();
  }
}

void RunCustomGamesDialog(CDlgBase& parent, Control* button) {
  CCustomGamesDlg dlg(&parent);
  if (button) parent.FlyOpen(&dlg, button);
  dlg.DoModal();
  if (button) parent.FlyClose();
}

}  // namespace kv
