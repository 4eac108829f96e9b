// CODKVListCtrl: the server list. Each row's data is a server record; rows
// are drawn straight from the record (pictures, texts, the round-trip bar),
// servers of another protocol dimmed.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "browser/sort_order.h"
#include "ui/list_ctrl.h"

namespace kv {

class CServerInfo;

class CODKVListCtrl : public CODListCtrl {
 public:
  CODKVListCtrl(CDialog* parent, int id, const Rect& rect);

  // The ten columns with their titles and widths; `sort_setting` names the
  // stored sort order ("Net Sort Order", "LAN Sort Order"), which also
  // becomes the process's sort key list.
  void SetupColumns(bool lan, const char* sort_setting);

  // Rows for every record of the list that is not filtered, sorted by the
  // sort key list (or left in list order). Returns the rows added.
  int Fill(CServerInfo* head, bool sort = true);
  // Rows for the records given (the caller chose them).
  int Fill(std::vector<CServerInfo*> shown, bool sort = true);
  void SortRows();
  // One record's values changed (a reply came) and its filtered mark was
  // decided again: its row moves to its place by the values the other rows
  // were placed with, or appears, or goes; the selection and the top row
  // stay on their servers. False when the rows are not in the order they
  // were sorted in: left unsorted, the row only comes or goes where it
  // stands; changed behind the list's back, nothing is done.
  bool UpdateServer(CServerInfo* s);
  // Players of the servers listed, as their rows were placed (valid while
  // UpdateServer succeeds).
  long long ListedPlayers() const { return order_.players(); }
  // Header click: that column becomes the first sort key; rows re-sorted.
  void HeaderClicked(int column_index);

  CServerInfo* Server(int row) const;
  CServerInfo* SelectedServer() const;
  std::vector<CServerInfo*> SelectedServers() const;
  // Selects every row whose server name contains `text` (lower case); the
  // number selected.
  int SelectMatching(const std::string& text);
  void RemoveServer(const CServerInfo* s);

  // "-numericping": the round trip also as a number.
  void set_numeric_ping(bool on) { numeric_ping_ = on; }

  // The text number of the words explaining the picture or picture-column
  // heading at a point (dialog coordinates), 0 where there is none; the
  // list shows them in a small box while the pointer rests there.
  int HintTextAt(int x, int y) const;
  // The words under the pointer now ("" when none or the pointer is away);
  // read at each paint, so they follow rows that change under a still pointer.
  std::string hint() const;

  void Paint(Canvas& dc) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseLeave() override;

 protected:
  void DrawRow(Canvas& dc, const Rect& r, int index, const ListRow& row) override;

 private:
  const SkinBitmap& Picture(const std::string& name);
  void DrawPing(Canvas& dc, const Rect& cell, const CServerInfo& s, Color text);

  void PaintHint(Canvas& dc, const std::string& text);
  // The picture column (1 to 5) under x, or 0.
  int PictureColumnAt(int x) const;

  std::map<std::string, SkinBitmap> pictures_;
  // The rows' order with the values they were sorted by.
  ServerOrder order_;
  bool ordered_ = false;
  bool numeric_ping_ = false;
  bool pointer_in_ = false;
  int hint_x_ = 0, hint_y_ = 0;
  int shown_hint_ = 0;
};

}  // namespace kv
