#include "browser/server_list_ctrl.h"

#include <algorithm>

#include "base/param_text.h"
#include "browser/server_columns.h"
#include "browser/server_info.h"
#include "browser/sort_order.h"
#include "content/text_table.h"
#include "platform/canvas.h"
#include "platform/text_util.h"

namespace kv {

namespace {

constexpr Color kGood = Rgb(128, 192, 64);
constexpr Color kPoor = Rgb(192, 63, 0);
constexpr Color kDimSelected = Rgb(0xC8, 0xC8, 0xC8);
constexpr Color kDim = Rgb(0x38, 0x38, 0x38);
constexpr Color kNumber = Rgb(0xC8, 0xC8, 0xC8);
// The neutral mark of a value the launcher does not know, and the hint box.
constexpr Color kUnknownMark = Rgb(0x90, 0x90, 0x90);
constexpr Color kHintFill = Rgb(16, 18, 22);
constexpr Color kHintEdge = Rgb(255, 181, 24);
constexpr Color kHintText = Rgb(235, 235, 235);
constexpr int kHintWidth = 300;

// A 3 x 5 ellipse: the corners left out.
void Dot(Canvas& dc, int x, int y, Color c) {
  dc.Fill({x + 1, y, 1, 5}, c);
  dc.Fill({x, y + 1, 3, 3}, c);
}

}  // namespace

CODKVListCtrl::CODKVListCtrl(CDialog* parent, int id, const Rect& rect) : CODListCtrl(parent, id, rect) {
  SetRowHeight(16);
  set_multi_select(true);
  numeric_ping_ = FindSwitch("-numericping") != nullptr;
}

void CODKVListCtrl::SetupColumns(bool lan, const char* sort_setting) {
  const auto widths = ServerColumnWidths(lan);
  for (int c = 1; c <= kServerColumns; ++c) {
    int title = c <= kPictureColumns ? PictureColumnHeadingText(c) : ServerColumnTitle(c);
    const int index = AddColumn(title ? TextByNumber(title) : std::string(), widths[size_t(c - 1)]);
    const std::string picture = PictureColumnHeading(c);
    if (!picture.empty()) SetColumnPicture(index, Picture(picture));
  }
  LoadSortHistory(sort_setting);
  SortKeys() = sort_history();
}

int CODKVListCtrl::Fill(CServerInfo* head, bool sort) {
  std::vector<CServerInfo*> shown;
  for (CServerInfo* s = head; s; s = s->next)
    if (!s->filtered) shown.push_back(s);
  return Fill(std::move(shown), sort);
}

int CODKVListCtrl::Fill(std::vector<CServerInfo*> shown, bool sort) {
  // Sorting the records before they become rows moves pointers, not rows:
  // the same order as sorting the rows, at a fraction of the cost.
  if (sort) {
    SortKeys() = sort_history();
    order_.Sort(shown);
  } else {
    order_.Clear();
  }
  ordered_ = sort;
  // A refresh or a filter fills the list again: the player's server stays
  // selected and the list stays where it was scrolled to.
  SetRowsKeepingPlace(std::vector<void*>(shown.begin(), shown.end()));
  Invalidate();
  return int(shown.size());
}

void CODKVListCtrl::SortRows() {
  SortKeys() = sort_history();
  std::vector<CServerInfo*> rows;
  rows.reserve(size_t(count()));
  for (int i = 0; i < count(); ++i) rows.push_back(Server(i));
  // The order keeps the values it sorted by, for the rows' moves to come;
  // the rows follow it with their flags.
  std::vector<uint32_t> from;
  rows = order_.SortRows(rows, &from);
  ReorderRows(from);
  ordered_ = true;
  for (int i = 0; i < count() && ordered_; ++i) ordered_ = rows[size_t(i)] == Server(i);
}

bool CODKVListCtrl::UpdateServer(CServerInfo* s) {
  if (!s) return false;
  SortKeys() = sort_history();
  // Rows emptied or changed behind the list's back (the records may be on
  // their way out): left alone until the list is filled again.
  if (ordered_ && (order_.size() != size_t(count()) || !order_.Current())) return false;
  if (!ordered_) {
    // No order to keep (left unsorted): the row stays where it stands, and
    // comes or goes with its mark.
    const int row = FindData(s);
    if (s->filtered && row >= 0) {
      RemoveRow(row);
    } else if (!s->filtered && row < 0) {
      SuspendSelectOnAdd(true);
      AddRow(s);
      SuspendSelectOnAdd(false);
    }
    return false;
  }
  const long from = order_.Find(s);
  if (from >= 0 && Server(int(from)) != s) return false;
  const int top = first_visible();
  const CServerInfo* top_server = Server(top);
  long to = -1;
  if (from >= 0 && !s->filtered) {
    to = long(order_.Move(size_t(from)));
  } else if (from >= 0) {
    order_.Erase(size_t(from));
  } else if (!s->filtered) {
    to = long(order_.Insert(s));
  }
  if (from >= 0 && to >= 0) {
    MoveRow(int(from), int(to));
  } else if (from >= 0) {
    RemoveRow(int(from));
  } else if (to >= 0) {
    SuspendSelectOnAdd(true);
    InsertRow(int(to), s);
    SuspendSelectOnAdd(false);
  }
  // The top row stays on its server; when that is the one that moved, the
  // list keeps its place.
  int new_top = top;
  if (top_server && top_server != s) {
    if (from >= 0 && from < top) --new_top;
    if (to >= 0 && to <= new_top) ++new_top;
  }
  SetTopRow(new_top);
  return true;
}

void CODKVListCtrl::HeaderClicked(int column_index) {
  // A negative index names no column. Otherwise the index is shifted by one, so 6 becomes column
  // 7, the ping.
  if (column_index < 0) return;
  MakeSortColumnPrimary(column_index + 1);
  SortRows();
}

CServerInfo* CODKVListCtrl::Server(int row) const { return static_cast<CServerInfo*>(RowData(row)); }

CServerInfo* CODKVListCtrl::SelectedServer() const { return Server(selected()); }

std::vector<CServerInfo*> CODKVListCtrl::SelectedServers() const {
  std::vector<CServerInfo*> out;
  for (int i : SelectedRows())
    if (CServerInfo* s = Server(i)) out.push_back(s);
  return out;
}

// Matches part of the name without regard to ASCII case; an empty text matches every row that has
// a record. Each match gets kRowSelected set directly, and the first one also goes through
// Select() and is scrolled into view.
int CODKVListCtrl::SelectMatching(const std::string& text) {
  const std::string want = AsciiLowered(text);
  Select(-1);
  int found = 0, first = -1;
  for (int i = 0; i < count(); ++i) {
    ListRow* row = Row(i);
    CServerInfo* s = Server(i);
    if (!row || !s) continue;
    if (AsciiLowered(s->name).find(want) == std::string::npos) continue;
    if (first < 0) {
      first = i;
      Select(i, true);
    }
    row->flags |= kRowSelected;
    ++found;
  }
  if (first >= 0) EnsureVisible(first);
  Invalidate();
  return found;
}

void CODKVListCtrl::RemoveServer(const CServerInfo* s) {
  int row = FindData(s);
  if (row < 0) return;
  if (ordered_ && order_.size() == size_t(count()) && order_.Find(s) == row) order_.Erase(size_t(row));
  else ordered_ = false;
  RemoveRow(row);
}

const SkinBitmap& CODKVListCtrl::Picture(const std::string& name) {
  auto it = pictures_.find(name);
  if (it == pictures_.end()) it = pictures_.emplace(name, LoadSkinBitmap(name, kSkinIconBound)).first;
  return it->second;
}

void CODKVListCtrl::DrawPing(Canvas& dc, const Rect& cell, const CServerInfo& s, Color text) {
  const PingBar bar = PingBarFor(PingMillis(s));
  if (cell.w < 20) {
    DrawCellText(dc, cell, "...", text);
  } else if (bar.unknown) {
    DrawCellText(dc, cell, "?", text);
  } else {
    const Color c = bar.good ? kGood : kPoor;
    // Leaves one pixel under a dot five pixels tall. In a 16-pixel cell the low row starts at y +
    // 10 and the raised one at y + 4.
    const int low = cell.y + cell.h - 1 - 5;
    // Two dots per 4-pixel step: one low, one raised.
    for (int i = 0; i < bar.dots; ++i) Dot(dc, cell.x + 2 + (i / 2) * 4, i % 2 ? low - 6 : low, c);
  }
  if (numeric_ping_) {
    auto font = Font::Get("Arial", 9);
    // Eight dots end at x + 16, so a number starting at x + 20 stays clear of them.
    dc.DrawText(*font, NumericPing(s), Rect{cell.x + 20, cell.y, std::max(0, cell.w - 20), cell.h}, kNumber,
                kTextLeft | kTextVCenter);
  }
}

void CODKVListCtrl::DrawRow(Canvas& dc, const Rect& r, int, const ListRow& row) {
  const CServerInfo* s = static_cast<const CServerInfo*>(row.data);
  const bool selected = row.flags & kRowSelected;
  dc.Fill(r, selected ? selected_fill() : background());
  if (!s) return;
  Color text = selected ? selected_text_color() : text_color();
  if (ServerDimmed(*s)) text = selected ? kDimSelected : kDim;
  for (int c = 1; c <= column_count(); ++c) {
    const Rect cell = CellRect(r, c - 1);
    if (cell.w <= 0) continue;
    if (c <= kPictureColumns) {
      const CellMark mark = ServerMark(*s, c);
      if (MarkIsUnknown(mark)) {
        dc.DrawText(font(), "?", cell, kUnknownMark, kTextCenter | kTextVCenter);
        continue;
      }
      const std::string name = MarkPicture(mark);
      if (name.empty()) continue;
      if (const SkinBitmap& pic = Picture(name)) {
        const int y = cell.y + (cell.h - pic->height()) / 2;
        // Brighter wins: the picture's black ground takes the row's colour.
        dc.Draw(*pic, {0, 0, std::min(pic->width(), cell.w), pic->height()}, cell.x, y, BlendMode::kLighten);
      }
    } else if (c == kColumnPing) {
      DrawPing(dc, cell, *s, text);
    } else {
      DrawCellText(dc, cell, ServerCellText(*s, c), text);
    }
  }
  if (row.flags & kRowFocused) dc.Frame(r, text);
}

int CODKVListCtrl::PictureColumnAt(int x) const {
  int left = rect().x;
  for (int c = 1; c <= kPictureColumns && c <= column_count(); ++c) {
    const int right = left + column(c - 1).width;
    if (x >= left && x < right) return c;
    left = right;
  }
  return 0;
}

int CODKVListCtrl::HintTextAt(int x, int y) const {
  const Rect& r = rect();
  if (!r.Contains(x, y)) return 0;
  const int c = PictureColumnAt(x);
  if (c == 0) return 0;
  if (header_visible() && y < r.y + kHeaderHeight) return PictureColumnHint(c);
  const int row = RowAt(x, y);
  const CServerInfo* s = row >= 0 ? Server(row) : nullptr;
  return s ? MarkText(ServerMark(*s, c)) : 0;
}

std::string CODKVListCtrl::hint() const {
  const int text = pointer_in_ ? HintTextAt(hint_x_, hint_y_) : 0;
  return text ? TextByNumber(text) : std::string();
}

void CODKVListCtrl::OnMouseMove(int x, int y) {
  CODListCtrl::OnMouseMove(x, y);
  pointer_in_ = true;
  hint_x_ = x;
  hint_y_ = y;
  // The box follows the pointer; with no box, only a new one needs a paint.
  const int text = HintTextAt(x, y);
  if (text || shown_hint_) Invalidate();
  shown_hint_ = text;
}

void CODKVListCtrl::OnMouseLeave() {
  CODListCtrl::OnMouseLeave();
  pointer_in_ = false;
  if (shown_hint_) Invalidate();
  shown_hint_ = 0;
}

void CODKVListCtrl::Paint(Canvas& dc) {
  CODListCtrl::Paint(dc);
  shown_hint_ = pointer_in_ ? HintTextAt(hint_x_, hint_y_) : 0;
  if (shown_hint_) PaintHint(dc, TextByNumber(shown_hint_));
}

void CODKVListCtrl::PaintHint(Canvas& dc, const std::string& text) {
  // Below and right of the pointer, kept inside the list; long words wrap.
  const Rect& r = rect();
  const Font& f = font();
  const int widest = std::min(r.w, kHintWidth) - 10;
  if (widest <= 0) return;
  const std::vector<std::string> lines = f.WrapLines(text, widest);
  int text_w = 0;
  for (const std::string& line : lines) text_w = std::max(text_w, f.TextWidth(line));
  const int w = std::min(r.w, text_w + 10), h = std::min(r.h, int(lines.size()) * f.LineHeight() + 6);
  const int x = std::clamp(hint_x_ + 12, r.x, r.right() - w);
  int y = hint_y_ + 18;
  if (y + h > r.bottom()) y = hint_y_ - h - 4;
  y = std::clamp(y, r.y, r.bottom() - h);
  const Rect box{x, y, w, h};
  dc.Fill(box, kHintFill);
  dc.Frame(box, kHintEdge);
  int line_y = y + 3;
  for (const std::string& line : lines) {
    dc.DrawText(f, line, Rect{x + 5, line_y, w - 10, f.LineHeight()}, kHintText, kTextLeft);
    line_y += f.LineHeight();
  }
}

}  // namespace kv
