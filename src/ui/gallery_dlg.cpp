/*
 * Shows one of each kind of control, filled with sample data held in memory, in a full-window
 * dialog, and registers that dialog and the readme dialog by name. OnInitDialog creates the
 * controls and keeps pointers to those the handlers read later. One list control serves the three
 * tabs: FillList rebuilds it for the chosen page and SortList orders its rows. Input comes back
 * through OnNotify, OnScroll and OnCommand, and most of it ends as a line in the status label.
 * Server rows point into g_servers, so a change made from the pop-up menu is seen by the next sort
 * or refill.
 */
#include "ui/gallery_dlg.h"

#include <algorithm>
#include <cstdio>

#include "content/skin.h"
#include "content/text_table.h"
#include "platform/text_util.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/combo_box.h"
#include "ui/list_box.h"
#include "ui/list_ctrl.h"
#include "ui/named_dialogs.h"
#include "ui/popup_menu.h"
#include "ui/readme_dlg.h"
#include "ui/scroll_bar.h"
#include "ui/slider.h"
#include "ui/static_text.h"
#include "ui/tab_ctrl.h"
#include "ui/text_view.h"
#include "ui/ui_hooks.h"

namespace kv {
namespace {

struct SampleServer {
  const char* name;
  const char* map;
  const char* game;
  int ping;  // 0: no answer
  int players, max_players;
  bool favourite, password, secure, linux_os, dedicated;
};

// Not const, because ShowMenu flips the favourite flag in place. The array outlives the dialog, so
// its elements can serve as row data, and a changed favourite is still there when the gallery
// opens again.
SampleServer g_servers[] = {
    {"Outpost Central", "outpost", "Outpost Legion", 32, 12, 16, true, false, true, true, true},
    {"Night Shift Deathmatch", "crossfire", "Outpost Legion", 58, 7, 12, false, false, true, false, true},
    {"Private clan server with a name far too long for its column", "bunker", "Outpost Legion", 91, 2, 8, false, true,
     false, true, false},
    {"Rustbelt", "datacore", "Korvane", 140, 0, 10, true, false, true, true, true},
    {"LAN party", "outpost", "Korvane", 4, 5, 6, false, false, false, false, false},
    {"Silent server", "frontier", "Outpost Legion", 0, 0, 0, false, false, false, true, true},
    {"Relay West", "crossfire", "Outpost Legion", 77, 15, 16, false, false, true, true, true},
    {"Sandbox", "datacore", "Korvane", 0, 0, 0, false, true, false, false, false},
    {"Harbour", "harbour", "Outpost Legion", 45, 9, 24, false, false, true, true, true},
    {"Old Guard", "bunker", "Korvane", 210, 3, 12, true, false, false, false, true},
    {"Frontier 24/7", "frontier", "Outpost Legion", 66, 20, 24, false, false, true, true, true},
    {"Test server", "outpost", "Outpost Legion", 12, 1, 2, false, true, true, true, false},
};

const char* const kPlayers[][3] = {{"Marrow", "24", "31:10"}, {"Kestrel", "19", "28:45"}, {"Vanta", "11", "12:03"},
                                   {"Quill", "7", "40:22"},   {"Ossian", "3", "02:15"}};
const char* const kRules[][2] = {{"mp_timelimit", "30"}, {"mp_fraglimit", "50"}, {"mp_friendlyfire", "0"},
                                 {"sv_gravity", "800"},  {"kv_version", "2.0.0.1"}};

// ShowMenu compares these with what Track returns and treats any other value as a menu closed
// without a choice.
constexpr int kMenuConnect = 1, kMenuFavourite = 2, kMenuCopy = 3, kMenuRefresh = 4;

// Only "\n" ends a line here: the literals are joined, so the sentence split over two source lines
// is one long paragraph for the view to wrap.
const char kSampleText[] =
    "The kit draws every control itself from the skin.\n"
    "\n"
    "CONTROLS\n"
    "  list         ten columns, pictures, sorting, pop-up menu\n"
    "  list box     one column of short texts\n"
    "  combo box    a choice that unfolds over the others\n"
    "  tab row      the chosen tab drawn large\n"
    "\n"
    "Turn the wheel over this text, drag the thumb or use the arrows: the view scrolls line by line and long "
    "paragraphs wrap at the edge of the view, keeping their indentation.\n"
    "    An indented paragraph wraps onto lines that hang at its indentation, so it still reads as one block.\n";

// Compares rather than subtracts, so no pair of values can overflow. Flags arrive as 0 or 1, which
// puts false before true.
int Cmp(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

// Columns count from 1, as sort keys do: 1 to 5 are the picture columns in the order FillList adds
// them, and 6, the server name, falls to the default with any unknown number. The result is for
// ascending order; SortList applies the direction.
int CompareServers(const SampleServer& a, const SampleServer& b, int column) {
  switch (column) {
    case 1: return Cmp(a.favourite, b.favourite);
    case 2: return Cmp(a.password, b.password);
    case 3: return Cmp(a.secure, b.secure);
    case 4: return Cmp(a.dedicated, b.dedicated);
    case 5: return Cmp(a.linux_os, b.linux_os);
    // No answer is stored as ping 0, which would sort as the fastest. It counts as 1 << 30
    // instead, so ascending order puts it after the slowest real ping, 210, and two silent servers
    // compare equal.
    case 7: return Cmp(a.ping ? a.ping : 1 << 30, b.ping ? b.ping : 1 << 30);
    case 8: return AsciiLowered(a.map).compare(AsciiLowered(b.map));
    case 9: return AsciiLowered(a.game).compare(AsciiLowered(b.game));
    case 10: return Cmp(a.players, b.players);
    default: return AsciiLowered(a.name).compare(AsciiLowered(b.name));
  }
}

}  // namespace

CGalleryDlg::CGalleryDlg(CDialog* parent) : CDlgBase(0, parent) {}

CGalleryDlg::~CGalleryDlg() = default;

// The base call comes first because it sizes the dialog to the launcher. The controls then use
// fixed coordinates that reach to 620,452 and do not adapt to a smaller launcher size.
bool CGalleryDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  int bw, bh;
  // The button size is needed before the button is made: its left edge is 620 - bw, so its right
  // edge lines up with the list's at 20 + 600 whatever the width.
  ButtonStrip::ButtonSize(&bw, &bh);
  const SkinBitmap& strip = MainButtonStrip().bitmap();

  tabs_ = Add<CODTabCtrl>(kIdTabs, Rect{20, 12, 420, 32});
  tabs_->AddTab("&Servers");
  tabs_->AddTab("&Players");
  tabs_->AddTab("&Rules");
  tabs_->Select(0, false);

  auto* done = Add<CODBlendBtn>(kIdOk, Rect{620 - bw, 14, bw, bh}, TextByNumber(247));
  if (strip) done->SetStripImage(bw, bh, 19, strip);

  list_ = Add<CODListCtrl>(kIdList, Rect{20, 50, 600, 170});
  // Must precede FillList, which ends in SortList and so reads the sort key. 6 is the Server
  // column counted from 1.
  list_->SetSortHistory({6});
  FillList(0);

  maps_ = Add<CODListBox>(kIdMaps, Rect{20, 230, 140, 96});
  for (const char* m : {"bunker", "crossfire", "datacore", "frontier", "harbour", "outpost", "relay", "sandbox"})
    maps_->AddText(m);
  maps_->Select(5);

  renderer_ = Add<CODComboBox>(kIdRenderer, Rect{175, 230, 160, 21});
  for (const char* r : {"Software", "OpenGL", "Direct3D"}) renderer_->AddText(r);
  renderer_->Select(1);
  name_ = Add<CODComboBox>(kIdName, Rect{175, 262, 160, 21});
  name_->SetEditable(true);
  for (const char* n : {"Player", "Marrow", "Kestrel"}) name_->AddText(n);
  name_->Select(0);
  key_ = Add<CODKeySearchComboBox>(kIdKey, Rect{175, 294, 160, 21});
  for (const char* k : {"ALT", "BACKSPACE", "CTRL", "DEL", "END", "ENTER", "ESCAPE", "HOME", "INS", "PGDN", "PGUP",
                        "SHIFT", "SPACE", "TAB"})
    key_->AddText(k);
  // Counted from 0, entry 12 is SPACE. A name inserted before it in the list above shifts the
  // choice.
  key_->Select(12);

  auto* check = Add<CODBlendCheckBox>(kIdCheck, Rect{350, 230, 180, 18}, "Show empty servers");
  check->SetChecked(true);
  slider_ = Add<CODSlider>(kIdSlider, Rect{350, 258, 150, 20});
  slider_->SetRange(0, 100);
  slider_->SetPos(60);
  // The caption is typed to match SetPos(60); OnScroll rewrites it on a reported move. Change both
  // together.
  slider_label_ = Add<CODStatic>(kIdSliderLabel, Rect{505, 258, 70, 20}, "Volume 60");
  slider_label_->SetFormat(kTextLeft | kTextVCenter);
  auto* edit = Add<CBorderLessEdit>(kIdEdit, Rect{350, 294, 180, 20});
  edit->SetText("Type here");

  bar_ = Add<CODScrollBar>(kIdBar, Rect{604, 230, 16, 96}, 8);
  bar_->SetRange(0, 40);
  bar_->SetPos(10);
  bar_label_ = Add<CODStatic>(kIdBarLabel, Rect{540, 300, 60, 26}, "Bar 10");
  bar_label_->SetFormat(kTextRight | kTextVCenter);

  text_ = Add<CODEdit>(kIdText, Rect{20, 336, 390, 96});
  text_->SetText(kSampleText);

  auto* help = Add<CODStatic>(kIdHelp, Rect{425, 336, 195, 48},
                              "Labels wrap their text and can stand on the picture or on a colour of their own.");
  help->SetColor(ColorFromTable(ColourByName("HELP_COLOR")));
  auto* boxed = Add<CODStatic>(0, Rect{425, 388, 195, 18}, "A label on its own colour");
  boxed->SetTransparent(false, Rgb(56, 56, 56));
  boxed->SetCentred(true);
  auto* text_button = Add<CODBlendBtn>(kIdTextButton, Rect{425, 412, 90, 26}, "Text button");
  text_button->SetFont(12, kWeightBold);
  auto* disabled = Add<CODBlendBtn>(kIdDisabled, Rect{525, 412, 95, 26}, "Disabled");
  disabled->SetFont(12, kWeightBold);
  disabled->SetDisabled(true);

  status_label_ = Add<CODStatic>(kIdStatus, Rect{20, 434, 600, 18});
  status_label_->SetFormat(kTextLeft | kTextVCenter);
  status_label_->SetColor(Rgb(192, 192, 192));
  SetStatus("Click a column title to sort, right-click a server for its menu.");
  SetFocus(list_);
  return true;
}

// Sets page_ first because SortList picks its comparison by it. Any page other than 0 and 1 shows
// the rules. Row 0 is selected only after sorting, so the selection lands on the first row in
// sorted order and not on the first one added.
void CGalleryDlg::FillList(int page) {
  page_ = page;
  list_->RemoveAllRows();
  list_->ClearColumns();
  list_->SuspendSelectOnAdd(true);
  if (page == 0) {
    // Five untitled columns for pictures push the server name to cell 5, the index OnNotify reads
    // on this page. The ten widths add up to 578, inside the list's 600.
    for (int w : {18, 18, 18, 18, 18}) list_->AddColumn("", w);
    list_->AddColumn("Server", 180);
    list_->AddColumn("Ping", 44);
    list_->AddColumn("Map", 86);
    list_->AddColumn("Game", 114);
    list_->AddColumn("Players", 64);
    auto icon = [](const char* name) { return LoadSkinBitmap(name, kSkinIconBound); };
    SkinBitmap fav = icon("favorite"), nonfav = icon("nonfav"), lock = icon("lock"), secure = icon("secure"),
               dedicated = icon("dedicate"), listen = icon("listen"), linux_os = icon("linux"),
               windows = icon("windows");
    // Must stay a reference: the address of s becomes the row's data, and a copy would leave it
    // dangling after the loop round.
    for (SampleServer& s : g_servers) {
      // Two ints of at most 11 characters each, the slash and the terminator need 24 bytes, so 32
      // cannot truncate.
      char players[32];
      std::snprintf(players, sizeof players, "%d/%d", s.players, s.max_players);
      int row = list_->AddRow(&s, {"", "", "", "", "", s.name, s.ping ? std::to_string(s.ping) : "---", s.map, s.game,
                                   players});
      list_->SetCellPicture(row, 0, s.favourite ? fav : nonfav);
      if (s.password) list_->SetCellPicture(row, 1, lock);
      if (s.secure) list_->SetCellPicture(row, 2, secure);
      list_->SetCellPicture(row, 3, s.dedicated ? dedicated : listen);
      list_->SetCellPicture(row, 4, s.linux_os ? linux_os : windows);
      // Servers that did not answer are shown dimmed.
      list_->SetRowDimmed(row, s.ping == 0);
    }
  } else if (page == 1) {
    list_->AddColumn("Player", 300);
    list_->AddColumn("Score", 120);
    list_->AddColumn("Time", 120);
    // These rows carry no data pointer; sorting on this page works from the cell texts.
    for (auto& p : kPlayers) list_->AddRow(nullptr, {p[0], p[1], p[2]});
  } else {
    list_->AddColumn("Rule", 300);
    list_->AddColumn("Value", 260);
    for (auto& r : kRules) list_->AddRow(nullptr, {r[0], r[1]});
  }
  list_->SuspendSelectOnAdd(false);
  SortList();
  list_->Select(0);
}

// The key's size is the column counted from 1 and its sign the direction. Key -7 gives column 7
// and sign -1: a silent server against ping 210 compares as 1, turned into -1, so silent servers
// come first.
void CGalleryDlg::SortList() {
  int key = list_->sort_key();
  int column = std::abs(key);
  int sign = key < 0 ? -1 : 1;
  if (page_ == 0) {
    // Dereferences the row data unchecked, so every row on page 0 must have been added with a
    // server pointer.
    list_->Sort([&](const ListRow& a, const ListRow& b) {
      return sign * CompareServers(*static_cast<SampleServer*>(a.data), *static_cast<SampleServer*>(b.data), column);
    });
  } else {
    // The max keeps key 0 from wrapping to a huge index. A key too large for the page, such as 7
    // with three cells, gives index 6 and falls back to the first cell, so each row needs at least
    // one cell.
    size_t col = size_t(std::max(1, column) - 1);
    list_->Sort([&](const ListRow& a, const ListRow& b) {
      const std::string& x = col < a.cells.size() ? a.cells[col] : a.cells.front();
      const std::string& y = col < b.cells.size() ? b.cells[col] : b.cells.front();
      // Plain text order, so the scores ascend as 11, 19, 24, 3, 7. The times sort properly
      // because they are padded with zeros.
      return sign * x.compare(y);
    });
  }
}

void CGalleryDlg::SetStatus(std::string text) {
  status_ = std::move(text);
  // Without a label the text is still kept in status_, but nothing shows it until a later call.
  if (status_label_) status_label_->SetText(status_);
}

// Acts on the selected row, not on the one under the cursor, which only places the menu. Pages
// without server data return early. The row number is taken before Track and used after it, so the
// list must not be reordered meanwhile.
void CGalleryDlg::ShowMenu() {
  int row = list_->selected();
  auto* s = page_ == 0 ? static_cast<SampleServer*>(list_->RowData(row)) : nullptr;
  if (!s) return;
  CODMenu menu;
  menu.AddItem(kMenuConnect, "Connect", s->ping == 0);
  menu.AddItem(kMenuFavourite, s->favourite ? "Remove from favourites" : "Add to favourites");
  menu.AddItem(kMenuCopy, "Copy address");
  menu.AddSeparator();
  menu.AddItem(kMenuRefresh, "Refresh");
  int x, y;
  CursorPos(&x, &y);
  int picked = menu.Track(*this, x, y);
  switch (picked) {
    case kMenuConnect: SetStatus(std::string("Menu: connect to ") + s->name); break;
    case kMenuFavourite:
      // Only the flag and the picture change. The list is not sorted again, so under a sort by
      // favourites the row keeps its place until the next sort.
      s->favourite = !s->favourite;
      list_->SetCellPicture(row, 0, LoadSkinBitmap(s->favourite ? "favorite" : "nonfav", kSkinIconBound));
      SetStatus(std::string(s->favourite ? "Menu: added " : "Menu: removed ") + s->name);
      break;
    case kMenuCopy: SetStatus(std::string("Menu: copy the address of ") + s->name); break;
    case kMenuRefresh: SetStatus(std::string("Menu: refresh ") + s->name); break;
    default: SetStatus("Menu closed without a choice."); break;
  }
}

void CGalleryDlg::OnNotify(int id, int code, Control* from) {
  (void)from;
  switch (id) {
    case kIdTabs:
      // Refills before setting the status, so the tab message replaces anything written while the
      // list is rebuilt.
      FillList(tabs_->selection());
      SetStatus("Tab: " + StripPrefixMarks(tabs_->TabText(tabs_->selection()), nullptr));
      break;
    case kIdList:
      if (code == kNotifyHeaderClick) {
        // The clicked column counts from 0 and sort keys from 1: Ping is column 6 and becomes key
        // 7. The status reads the key back afterwards, so a descending sort shows as a negative
        // number.
        list_->MakeSortColumnPrimary(list_->clicked_column() + 1);
        SortList();
        SetStatus("Sorted by column " + std::to_string(list_->sort_key()));
      } else if (code == kNotifyDoubleClick) {
        SetStatus("Double-click: " + list_->CellText(list_->selected(), page_ == 0 ? 5 : 0));
      } else if (code == kNotifyRightClick) {
        ShowMenu();
      } else if (code == kNotifySelChange) {
        SetStatus("Selected: " + list_->CellText(list_->selected(), page_ == 0 ? 5 : 0));
      }
      break;
    case kIdMaps: SetStatus("Map: " + maps_->ItemText(maps_->selection())); break;
    case kIdRenderer: SetStatus("Renderer: " + renderer_->CurrentText()); break;
    case kIdName: SetStatus("Name: " + name_->CurrentText()); break;
    case kIdKey: SetStatus("Key: " + key_->CurrentText()); break;
    default: break;
  }
}

// Tells the senders apart by pointer and ignores any other control. Both labels are used
// unchecked, so they must exist before their control reports a scroll.
void CGalleryDlg::OnScroll(Control* from, int code, int position) {
  (void)code;
  if (from == slider_) {
    slider_label_->SetText("Volume " + std::to_string(position));
  } else if (from == bar_) {
    bar_label_->SetText("Bar " + std::to_string(bar_->pos()));
  }
}

void CGalleryDlg::OnCommand(int id, Control* from) {
  switch (id) {
    // The cast holds only while kIdCheck belongs to a CODBlendCheckBox.
    case kIdCheck: SetStatus(static_cast<CODBlendCheckBox*>(from)->checked() ? "Check box: on" : "Check box: off"); break;
    case kIdTextButton: SetStatus("Text button pressed."); break;
    // The button made with kIdOk has no case here and is handled by the base class.
    default: CDlgBase::OnCommand(id, from); break;
  }
}

// A running engine keeps its frames behind the gallery, as behind any pop-up.
int CGalleryDlg::StepHook() {
  RunBackgroundStep();
  return 0;
}

// Each callback builds its dialog as a local, so the controls live only for that DoModal run and
// its result is dropped. The parent is whichever dialog the callback is given.
void RegisterKitDialogs() {
  RegisterNamedDialog("gallery", [](CDlgBase& parent) {
    CGalleryDlg gallery(&parent);
    gallery.DoModal();
  });
  RegisterNamedDialog("readme", [](CDlgBase& parent) {
    CReadmeDlg readme(&parent);
    readme.DoModal();
  });
}

}  // namespace kv
