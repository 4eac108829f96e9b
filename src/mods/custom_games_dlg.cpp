/*
 * Shows a private copy of the mod registry, merged on refresh with a downloaded catalogue, as a
 * sortable list, and activates, installs or removes the selected mod. Rows hold plain pointers
 * into records_, so they must be cleared or refilled whenever that list is replaced or one of its
 * records is freed. Activation works on the registry's own records instead, found again by game
 * directory. Commands and list notifications lead to the actions, which end by refreshing the rows
 * or buttons they affect. The install routine is a free function that joins the download to its
 * windows through hooks, so it also runs without this dialog.
 */
#include "mods/custom_games_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/launcher.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "mods/mod_install.h"
#include "mods/mod_paths.h"
#include "mods/mod_progress_dlg.h"
#include "mods/mod_remove.h"
#include "mods/mod_refresh.h"
#include "online/server_lists.h"
#include "platform/font.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "platform/text_util.h"
#include "platform/window.h"
#include "ui/blend_button.h"
#include "ui/document_target.h"
#include "ui/list_ctrl.h"

namespace kv {

namespace {

constexpr const char* kSortSetting = "Mod Sort Order";
// A column's index also picks its width, its heading text (506 + index) and its case in Cell, so a
// change to the columns touches all of these.
constexpr int kColumns = 8;
constexpr int kColumnWidths[kColumns] = {100, 128, 52, 60, 46, 92, 53, 53};

// The word "none", in any letter case, counts as no value.
bool Named(const std::string& value) { return !value.empty() && !EqualNoCase(value, "none"); }

// Control characters of a catalogue value would draw as boxes.
std::string Shown(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return text;
}

// A catalogue number as shown: "" when it is missing, negative or not a number.
bool CatalogueNumber(const ModRecord* r, const char* key, double* out) {
  const char* v = ModFind(r, key);
  if (!v || !*v) return false;
  char* end = nullptr;
  const double d = std::strtod(v, &end);
  // Only the start has to be numeric: "12kb" reads as 12, while "kb" leaves end at v and fails.
  if (end == v || !std::isfinite(d) || d < 0) return false;
  *out = d;
  return true;
}

// Builds display text only. Sort compares the records themselves, so the formatting here does not
// affect the order.
std::string Cell(const ModRecord* r, int column) {
  char buf[64];
  double d = 0;
  switch (column) {
    case 0: return Shown(ModValue(r, "type"));
    case 1: return Shown(ModValue(r, "game"));
    case 2: return ModFind(r, "version") ? Shown(ModValue(r, "version")) : std::string("0");
    case 3:
      if (!CatalogueNumber(r, "size", &d)) return {};
      // Bytes to megabytes: 1572864 shows as "1.5mb".
      std::snprintf(buf, sizeof buf, "%.1fmb", std::floor(d) / 1048576.0);
      return buf;
    case 4:
      if (!ModFind(r, "rating")) return "0.0";
      // A missing rating shows as "0.0", but one that is present and unusable leaves the cell
      // empty. The upper limit keeps the printed digits well within buf.
      if (!CatalogueNumber(r, "rating", &d) || d > 1e6) return {};
      std::snprintf(buf, sizeof buf, "%.1f", d);
      return buf;
    case 5:
      // Being active is tested before the install state, so the active mod never shows as merely
      // installed or out of date.
      if (r == CurrentMod() || (CurrentMod() && EqualNoCase(ModValue(r, "gamedir"), ModValue(CurrentMod(), "gamedir"))))
        return TextByNumber(2316);
      if (ModNumber(r, "installed") == 0) return TextByNumber(539);
      return TextByNumber(ModNumber(r, "newversion") != 0 ? 540 : 538);
    case 6:
    case 7: {
      const long n = ModNumber(r, column == 6 ? "servers" : "players");
      return n < 0 ? std::string() : std::to_string(n);
    }
  }
  return {};
}

// Rows hold copies of registry records, so the active mod is recognised by its directory and not
// by its address.
bool IsActive(const ModRecord* r) {
  return CurrentMod() && EqualNoCase(ModValue(r, "gamedir"), ModValue(CurrentMod(), "gamedir"));
}

const ModRecord* EditionMod() { return FindMod(ModRegistryHead(), kEditionGameDir); }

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
    // This is the pointer Fill gave to AddRow, so the record must live as long as the row can be
    // painted.
    const auto* mod = static_cast<const ModRecord*>(row.data);
    // Not installed in grey, an update available in a brighter tone.
    Color color = selected ? selected_text_color() : text_color();
    if (!selected && ModNumber(mod, "installed") == 0) color = Rgb(150, 140, 130);
    if (!selected && ModNumber(mod, "newversion") != 0) color = Rgb(255, 220, 90);
    // The last matching test wins: active over update available, update over not installed. A
    // selected row keeps the selection colour throughout.
    if (!selected && IsActive(mod)) color = Rgb(120, 230, 120);
    // Half the row, rounded down; the second line takes the rest. A height of 31 splits into 15
    // and 16.
    const Rect top{r.x, r.y, r.w, r.h / 2};
    for (int c = 0; c < column_count() && c < static_cast<int>(row.cells.size()); ++c)
      DrawCellText(dc, CellRect(top, c), row.cells[c], color);
    const std::string site = Shown(ModValue(mod, "url_info"));
    if (!Named(site)) return;
    std::string second = TextByNumber(537) + "  " + site;
    DrawCellText(dc, Rect{r.x + 12, r.y + r.h / 2, r.w - 12, r.h - r.h / 2}, second,
                 selected ? selected_text_color() : Rgb(170, 120, 60));
  }
};

CCustomGamesDlg::CCustomGamesDlg(CDialog* parent) : CDlgBase(0, parent) { SetHeading("head_custom"); }

// The dialog owns its copied list, including what the catalogue added to it.
CCustomGamesDlg::~CCustomGamesDlg() { FreeModList(records_); }

CODListCtrl* CCustomGamesDlg::list() const { return list_; }

// UpdateButtons uses the result unchecked, so the buttons must have been added before the first
// Fill.
CODBlendBtn* CCustomGamesDlg::button(int id) const { return dynamic_cast<CODBlendBtn*>(Item(id)); }

bool CCustomGamesDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  const LauncherValues& l = Launcher();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const int gap = 10;
  // Leaves room for two button rows, the gap between them and 30 pixels below. With a height of
  // 480 and buttons 24 high this is 392: the list then ends at 362 and the note starts at 366.
  const int rows_top = l.launcher_height - 30 - 2 * bh - gap;
  list_ = Add<CModListCtrl>(kIdList, Rect{20, 120, l.launcher_width - 40, rows_top - 30 - 120});
  note_top_ = rows_top - 26;
  list_->SetRowHeight(30);
  for (int c = 0; c < kColumns; ++c) list_->AddColumn(TextByNumber(506 + c), kColumnWidths[c]);
  // Loaded before the first Fill, whose Sort reads this history.
  list_->LoadSortHistory(kSortSetting);

  struct B {
    int id, text, row, col;
  } buttons[] = {{kIdActivate, 531, 0, 0}, {kIdDeactivate, 536, 0, 1}, {kIdInstall, 532, 0, 2},
                 {kIdRemove, 2307, 0, 3},  {kIdRefresh, 535, 1, 0},    {kIdVisit, 534, 1, 1},
                 {kIdOk, 247, 1, 3}};
  // Four buttons and three gaps must fit between margins of 20. At a width of 640 a button gets at
  // most 142, and the block then starts at 21.
  bw = std::min(bw, (l.launcher_width - 40 - 3 * gap) / 4);
  const int left = (l.launcher_width - 4 * bw - 3 * gap) / 2;
  for (const B& b : buttons) {
    auto* btn = Add<CODBlendBtn>(b.id, Rect{left + b.col * (bw + gap), rows_top + b.row * (bh + gap), bw, bh},
                                 TextByNumber(b.text));
    btn->SetFont(12, kWeightBold);
    btn->SetFrame(true);
  }

  // Mods installed since the last look (korvane-mods, or by hand) are listed too.
  Rescan();
  // The copy is a snapshot, so it has to follow the rescan to include newly found mods.
  records_ = CopyRegistryList();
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

// `keep` is looked up by address, so it must be a record of records_; a registry record for the
// same mod would not be found and the first row would be selected.
void CCustomGamesDlg::Fill(const ModRecord* keep) {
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
  // Looked up after Sort, because sorting moves the rows.
  const int kept = keep ? list_->FindData(const_cast<ModRecord*>(keep)) : -1;
  list_->Select(kept >= 0 ? kept : list_->count() > 0 ? 0 : -1);
  UpdateButtons();
  Invalidate();
}

void CCustomGamesDlg::UpdateButtons() {
  const ModRecord* current = CurrentMod();
  // Nothing to go back from when no mod is current, or when it is already the base game or the
  // edition.
  button(kIdDeactivate)->SetDisabled(!current || current == BaseGameMod() || current == EditionMod());
  const ModRecord* mod = SelectedMod();
  button(kIdActivate)->SetDisabled(!mod || IsActive(mod));
  button(kIdVisit)->SetDisabled(!mod || !Named(ModValue(mod, "url_info")));
  // An installed mod does not disable this button, so a mod with a download address can be fetched
  // again.
  button(kIdInstall)->SetDisabled(!mod || !Named(ModValue(mod, "url_dl")));
  button(kIdRemove)->SetDisabled(!mod || ModNumber(mod, "installed") == 0 || IsLauncherDir(ModValue(mod, "gamedir")) ||
                                 IsActive(mod));
}

void CCustomGamesDlg::Activate() {
  ModRecord* mod = SelectedMod();
  if (!mod) return;
  const std::string game = ModValue(mod, "game");
  // Switch and UpdateButtons compare addresses with CurrentMod(), so the registry's record is
  // passed on, not the row's copy. If the registry has none, the mod is treated as not installed,
  // whatever the row says.
  const ModRecord* reg = FindMod(ModRegistryHead(), ModValue(mod, "gamedir"));
  if (ModNumber(mod, "installed") == 0 || !reg) {
    ShowTextFormatted(0, 550, {game});
    return;
  }
  if (ModNumber(mod, "newversion") != 0 && ShowTextFormatted(0, 544, {game}) != kPromptOk) return;
  Switch(reg, 2317);
}

void CCustomGamesDlg::Deactivate() {
  // Back to the game the launcher was started for.
  Switch(EditionMod(), 2318);
}

void CCustomGamesDlg::Switch(const ModRecord* to, int told) {
  // A null `to` is named as the base game.
  const std::string game = ModValue(to ? to : BaseGameMod(), "game");
  switch (ActivateMod(to)) {
    case ModActivation::Activated:
      SetHeading("head_custom");
      // SelectedMod() is evaluated before Fill empties the list, so the selection survives while
      // the state cells are rebuilt.
      Fill(SelectedMod());
      ShowTextFormatted(1, told, {game});
      break;
    case ModActivation::Unchanged:
      // Choosing the game that is already active is no failure and passes without a message.
      if (to != CurrentMod()) ShowTextFormatted(1, 2319, {game, ModValue(to, "gamedir")});
      break;
    case ModActivation::Cancelled: break;
  }
  UpdateButtons();
  Invalidate();
}

void CCustomGamesDlg::Remove() {
  ModRecord* mod = SelectedMod();
  if (!mod) return;
  const std::string gamedir = ModValue(mod, "gamedir");
  // A check before the question: kRemoved here means only that removal may go ahead. The outcome
  // is in the second report.
  ModRemoveReport check = CheckModRemoval(WriteRoot(), gamedir);
  if (check.result != ModRemoval::kRemoved) {
    ShowMessage(1, ModRemovalText(check));
    return;
  }
  if (ShowTextFormatted(0, 2309, {check.game, WriteRoot() + "/" + check.disk_name}) != kPromptOk) return;
  ModRemoveReport done = RemoveInstalledMod(WriteRoot(), gamedir);
  ShowMessage(1, ModRemovalText(done));
  if (done.result != ModRemoval::kRemoved) return;
  Rescan();
  if (Named(ModValue(mod, "url_dl"))) {
    // The catalogue's row stays, to be installed again.
    ModSet(mod, "installed", "0");
    ModSet(mod, "newversion", "0");
  } else {
    // `link` is the pointer that leads to the current record, either records_ or a `next`, so the
    // first record needs no special case.
    for (ModRecord** link = &records_; *link; link = &(*link)->next) {
      if (*link != mod) continue;
      *link = mod->next;
      // The list row still points at this record until the Fill below, so no row may be read in
      // between.
      FreeModRecord(mod);
      break;
    }
  }
  Fill();
}

void CCustomGamesDlg::Rescan() {
  RescanModRegistry(Launcher().base_dir);
  std::string skipped;
  for (const auto& s : SkippedGameDirs()) skipped += (skipped.empty() ? "" : "; ") + s.dir + ": " + s.reason;
  // Said once, not at every look.
  static std::string told;
  if (!skipped.empty() && skipped != told) ShowTextFormatted(1, 2306, {skipped});
  // Static, so shared by every dialog of this run. It is also set when nothing is skipped, so a
  // problem that goes away and returns is reported again.
  told = skipped;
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
  // Reached only once the handler has accepted the address; after a failure the window stays up
  // with the message.
  MainWindow().Minimize();
}

void CCustomGamesDlg::Refresh() {
  // The rows go first because records_ is freed below, and the windows run in between may let this
  // dialog repaint. With no selection the row buttons are disabled meanwhile.
  list_->RemoveAllRows();
  UpdateButtons();
  Invalidate();
  ModRecord* catalogue = nullptr;
  {
    CModRefreshDlg window(CModRefreshDlg::kList, TheServerLists(), nullptr, this);
    window.DoModal();
    catalogue = window.TakeResult();
  }
  Rescan();
  FreeModList(records_);
  records_ = CopyRegistryList();
  MergeCatalogue(&records_, catalogue);
  // Counts start from zero, so a mod the next window finds no servers for does not keep an old
  // number.
  ZeroModCounts(records_);
  {
    CModRefreshDlg window(CModRefreshDlg::kCounts, TheServerLists(), &records_, this);
    window.DoModal();
  }
  // Cells are finished strings, so the new counts appear only when the rows are rebuilt.
  Fill();
}

// The hooks share their state through shared_ptr, so it lives as long as any hook does. `mod` and
// `parent` are plain pointers and must outlast the call.
ModInstallReport InstallWithWindows(CDialog* parent, ModRecord* mod) {
  const std::string game = ModValue(mod, "game");
  auto view = std::make_shared<ModDownloadView>();
  view->heading = FormatText(514, {game});
  ModInstallHooks hooks;
  // The notice names the mod and asks; once it was answered, the archive is
  // not asked about a second time.
  auto asked = std::make_shared<bool>(false);
  hooks.notice = [parent, game, asked] {
    *asked = ReadSettingInt("Settings", "Download Prompt", 1) == 1;
    return ShowDownloadNotice(parent, game);
  };
  hooks.download.status = [view](const std::string& s) { view->status = s; };
  // Every message of a download says why it ended: it is said once the
  // download window has closed, not over it.
  auto held = std::make_shared<std::vector<std::string>>();
  auto window_open = std::make_shared<bool>(false);
  hooks.download.message = [held, window_open](const std::string& s) {
    if (*window_open) held->push_back(s);
    else ShowMessage(0, s);
  };
  hooks.download.confirm_install = [asked](const std::string& name) {
    return *asked || ShowTextFormatted(0, 556, {name}) == kPromptOk;
  };
  hooks.run = [parent, view, held, window_open](ModDownload& download) {
    *window_open = true;
    {
      CModDownloadDlg window(download, view, parent);
      window.DoModal();
    }
    *window_open = false;
    // The flag is already false here, so a message that arrives while these are shown is displayed
    // directly and is not added to the vector being walked.
    for (const std::string& s : *held) ShowMessage(0, s);
    held->clear();
  };
  return InstallMod(mod, TheServerLists(), WriteRoot(), hooks);
}

bool InstallCustomGameFromCatalogue(CDialog* parent, const std::string& gamedir) {
  ModRecord* catalogue = nullptr;
  {
    CModRefreshDlg window(CModRefreshDlg::kList, TheServerLists(), nullptr, parent);
    window.DoModal();
    catalogue = window.TakeResult();
  }
  ModRecord* list = CopyRegistryList();
  MergeCatalogue(&list, catalogue);
  // `mod` points into the local list, which can therefore be freed only after the install has
  // finished.
  ModRecord* mod = FindMod(list, gamedir);
  bool installed = false;
  if (!mod || NoDownloadAddress(ModValue(mod, "url_dl")))
    ShowTextFormatted(1, 2333, {gamedir});
  else
    installed = InstallWithWindows(parent, mod).result == ModInstallResult::kInstalled;
  FreeModList(list);
  return installed;
}

void CCustomGamesDlg::Install() {
  ModRecord* mod = SelectedMod();
  if (!mod) return;
  // The record belongs to records_, which the install leaves in place, so `mod` still serves for
  // Fill and the message.
  const ModInstallReport report = InstallWithWindows(this, mod);
  // The row's state changed, and the registry may hold a new record.
  Fill(mod);
  if (report.result == ModInstallResult::kInstalled)
    ShowTextFormatted(1, IsActive(mod) ? 2336 : 2337, {ModValue(mod, "game")});
  SetHeading("head_custom");
  UpdateButtons();
  Invalidate();
}

// Under the list: why Install is greyed for the selected row, else the active game.
std::string CCustomGamesDlg::Note() const {
  const ModRecord* mod = SelectedMod();
  if (mod && ModNumber(mod, "installed") == 0 && !Named(ModValue(mod, "url_dl")))
    return FormatText(2320, {Shown(ModValue(mod, "game"))});
  const ModRecord* active = CurrentMod() ? CurrentMod() : BaseGameMod();
  return active ? FormatText(2321, {Shown(ModValue(active, "game"))}) : std::string();
}

// The note is worked out at each paint, so a change of selection or active game needs an
// Invalidate to show; UpdateButtons does not do that itself.
void CCustomGamesDlg::PaintExtras(Canvas& mem, const Rect& client) {
  CDlgBase::PaintExtras(mem, client);
  auto font = Font::Get("Arial", 11, kWeightBold);
  mem.DrawText(*font, Note(), {24, note_top_, client.w - 48, 18}, ColorFromTable(ColourByName("PROMPT_TEXT_COLOR")),
               kTextVCenter);
}

void CCustomGamesDlg::OnCommand(int id, Control* from) {
  switch (id) {
    case kIdActivate: Activate(); break;
    case kIdDeactivate: Deactivate(); break;
    case kIdInstall: Install(); break;
    case kIdRefresh: Refresh(); break;
    case kIdVisit: VisitSite(); break;
    case kIdRemove: Remove(); break;
    // kIdOk has a button here but no case, so the base class handles it.
    default: CDlgBase::OnCommand(id, from); break;
  }
}

void CCustomGamesDlg::OnNotify(int id, int code, Control* from) {
  if (id != kIdList) return CDlgBase::OnNotify(id, code, from);
  if (code == kNotifySelChange) {
    UpdateButtons();
    Invalidate();
  }
  // A double click does not look at the Activate button's disabled state, so Activate has to make
  // its own checks.
  if (code == kNotifyDoubleClick) Activate();
  if (code == kNotifyHeaderClick && list_->clicked_column() >= 0) {
    // Sort keys count from 1, columns from 0: a click on the first heading makes key 1 the primary
    // one.
    list_->MakeSortColumnPrimary(list_->clicked_column() + 1);
    Sort();
    Invalidate();
  }
}

void RunCustomGamesDialog(CDlgBase& parent, Control* button) {
  CCustomGamesDlg dlg(&parent);
  if (button) parent.FlyOpen(&dlg, button);
  dlg.DoModal();
  // Runs while dlg still exists, and only to match an earlier FlyOpen.
  if (button) parent.FlyClose();
}

}  // namespace kv
