// One record's new values move its row in the server list; the list must
// end exactly as a list filled again from scratch would be.
#include <algorithm>
#include <memory>
#include <random>

#include "browser/filters.h"
#include "browser/server_info.h"
#include "browser/server_list_ctrl.h"
#include "browser/sort_order.h"
#include "browser_fixture.h"
#include "ui/dialog.h"

namespace kv::test {
namespace {

// The order the comparison of two records gives.
std::vector<CServerInfo*> ByComparison(std::vector<CServerInfo*> v) {
  std::stable_sort(v.begin(), v.end(), [](const CServerInfo* a, const CServerInfo* b) {
    return CompareServers(*a, *b) < 0;
  });
  return v;
}

class ListUpdateTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    host_ = std::make_unique<CDialog>(0, nullptr);
    list_ = host_->Add<CODKVListCtrl>(1, Rect{0, 0, 480, 16 + 16 * 10});
    list_->SetupColumns(false, "Net Sort Order");
  }
  void TearDown() override {
    list_->RemoveAllRows();
    host_.reset();
    BrowserTest::TearDown();
  }

  CServerInfo& Add() {
    records_.push_back(std::make_unique<CServerInfo>("10.0.0." + std::to_string(records_.size()), 27015));
    CServerInfo& s = *records_.back();
    if (records_.size() > 1) records_[records_.size() - 2]->next = &s;
    return s;
  }
  // Two servers of this game, the list sorted by name.
  std::pair<CServerInfo&, CServerInfo&> TwoSortedByName(const char* first, const char* second) {
    CServerInfo& a = Add();
    CServerInfo& b = Add();
    a.name = first;
    b.name = second;
    a.dir = b.dir = "opl";
    list_->SetSortHistory({6});
    return {a, b};
  }
  CServerInfo* Head() const { return records_.empty() ? nullptr : records_.front().get(); }

  // Few distinct values, so that ties (down to the serial) are common.
  void Randomise(CServerInfo& s) {
    static const char* kTexts[] = {"alpha", "Alpha", "beta", "", "harbor", "Harbor Nights long name", "zeta", "b"};
    auto pick = [&](int n) { return int(rng_() % unsigned(n)); };
    s.name = kTexts[pick(8)];
    s.map = kTexts[pick(8)];
    s.game = kTexts[pick(3)];
    s.dir = pick(6) ? "opl" : pick(2) ? "tessaly" : kUnknownGameDir;
    s.favorite = pick(3) == 0;
    s.password = pick(4) == 0;
    s.secure = pick(2) == 0;
    s.svtype = "dlp"[pick(3)];
    s.svos = "wl"[pick(2)];
    s.svping = pick(5) ? pick(400) / 1000.0 : 0.0;
    s.maxplayers = pick(3) * 8;
    s.currentplayers = pick(s.maxplayers + 1);
    s.noresponse = pick(6) == 0;
  }
  FilterSettings RandomFilters() {
    auto on = [&] { return rng_() % 4 == 0; };
    FilterSettings f;
    f.responded = on();
    f.not_empty = on();
    f.not_full = on();
    f.favorites = rng_() % 8 == 0;
    f.ping = on();
    f.ping_limit = on() ? -1 : 200;
    f.game = true;
    f.game_dir = kBrandedGameDir;
    f.map = rng_() % 8 == 0;
    f.map_name = "harbor";
    f.linux_only = on();
    f.dedicated = on();
    f.secure = on();
    f.no_proxies = on();
    f.proxy_choice = f.no_proxies;
    return f;
  }
  std::vector<int> RandomKeys() {
    std::vector<int> keys;
    const size_t n = rng_() % 5;
    for (size_t i = 0; i < n; ++i) keys.push_back(int(rng_() % 13 + 1) * (rng_() % 2 ? 1 : -1));
    return keys;
  }
  std::vector<CServerInfo*> Rows() const {
    std::vector<CServerInfo*> rows;
    for (int i = 0; i < list_->count(); ++i) rows.push_back(list_->Server(i));
    return rows;
  }
  // The rows a fresh fill gives, by the comparison of two records.
  std::vector<CServerInfo*> Expected() const {
    std::vector<CServerInfo*> shown;
    for (CServerInfo* s = Head(); s; s = s->next)
      if (!s->filtered) shown.push_back(s);
    return ByComparison(shown);
  }
  long long ShownPlayers() const {
    long long n = 0;
    for (CServerInfo* s = Head(); s; s = s->next)
      if (!s->filtered) n += s->currentplayers;
    return n;
  }

  std::mt19937 rng_{26};
  std::unique_ptr<CDialog> host_;
  CODKVListCtrl* list_ = nullptr;
  std::vector<std::unique_ptr<CServerInfo>> records_;
};

TEST_F(ListUpdateTest, RowsMovedOneByOneEndAsAFreshFill) {
  for (int i = 0; i < 150; ++i) Randomise(Add());
  for (int round = 0; round < 12; ++round) {
    const FilterSettings f = RandomFilters();
    list_->SetSortHistory(RandomKeys());
    ApplyFilters(Head(), f, round % 2 == 0);
    list_->Fill(Head());
    ASSERT_EQ(Rows(), Expected());
    // A header click before any row moved (the rows are the fill's order).
    if (round % 3 == 0) {
      list_->SetSortHistory(RandomKeys());
      list_->SortRows();
      ASSERT_EQ(Rows(), Expected());
    }
    for (int step = 0; step < 120; ++step) {
      // A selected server and a scrolled list, both to be kept.
      CServerInfo* chosen = list_->count() ? list_->Server(int(rng_() % unsigned(list_->count()))) : nullptr;
      if (chosen) list_->Select(list_->FindData(chosen));
      // A header click puts one column first: the rows are sorted by it
      // alone when that keeps them right, even after a record changed
      // behind the list's back (its filter mark kept).
      if (step % 40 == 19) {
        CServerInfo& silent = *records_[rng_() % records_.size()];
        const bool filtered = silent.filtered;
        Randomise(silent);
        silent.filtered = filtered;
        list_->HeaderClicked(int(rng_() % 12));
        ASSERT_EQ(Rows(), Expected()) << "round " << round << " step " << step;
        if (chosen) {
          ASSERT_EQ(list_->SelectedServer(), chosen);
        }
        // Its reply then comes: filtered again, moved.
        ASSERT_NE(FilterServer(silent, f, round % 2 == 0), FilterVerdict::kGrouped);
        ASSERT_TRUE(list_->UpdateServer(&silent));
        ASSERT_EQ(Rows(), Expected());
      }
      // Now and then a header click sorts by other keys in between.
      if (step % 40 == 39) {
        list_->SetSortHistory(RandomKeys());
        list_->SortRows();
        ASSERT_EQ(Rows(), Expected());
        if (chosen) {
          ASSERT_EQ(list_->SelectedServer(), chosen);
        }
      }
      list_->SetTopRow(list_->count() ? int(rng_() % unsigned(list_->count())) : 0);
      const CServerInfo* top = list_->Server(list_->first_visible());

      CServerInfo& changed = *records_[rng_() % records_.size()];
      Randomise(changed);
      ASSERT_NE(FilterServer(changed, f, round % 2 == 0), FilterVerdict::kGrouped);
      ASSERT_TRUE(list_->UpdateServer(&changed));

      ASSERT_EQ(Rows(), Expected()) << "round " << round << " step " << step;
      EXPECT_EQ(list_->ListedPlayers(), ShownPlayers());
      if (chosen && !chosen->filtered) {
        ASSERT_EQ(list_->SelectedServer(), chosen);
        EXPECT_EQ(list_->SelectedServers(), std::vector<CServerInfo*>{chosen});
      } else if (chosen == &changed) {
        EXPECT_EQ(list_->selected(), -1);  // it went with its row
      }
      const int top_now = list_->FindData(top);
      if (top && top != &changed && top_now >= 0 && top_now <= list_->count() - list_->visible_rows()) {
        EXPECT_EQ(list_->first_visible(), top_now);
      }
    }
    // The marks one record at a time are the marks of a walk over them all.
    std::vector<bool> marks;
    for (CServerInfo* s = Head(); s; s = s->next) marks.push_back(s->filtered);
    ApplyFilters(Head(), f, round % 2 == 0);
    std::vector<bool> walked;
    for (CServerInfo* s = Head(); s; s = s->next) walked.push_back(s->filtered);
    EXPECT_EQ(marks, walked);
  }
}

TEST_F(ListUpdateTest, AServerThatStartsOrStopsPassingComesAndGoes) {
  auto [a, b] = TwoSortedByName("alpha", "bravo");
  FilterSettings f;
  f.responded = true;
  ApplyFilters(Head(), f, false);
  list_->Fill(Head());
  list_->Select(1);
  b.noresponse = true;
  FilterServer(b, f, false);
  ASSERT_TRUE(list_->UpdateServer(&b));
  EXPECT_EQ(Rows(), std::vector<CServerInfo*>{&a});
  EXPECT_EQ(list_->selected(), -1);
  b.noresponse = false;
  b.name = "aardvark";
  FilterServer(b, f, false);
  ASSERT_TRUE(list_->UpdateServer(&b));
  EXPECT_EQ(Rows(), (std::vector<CServerInfo*>{&b, &a}));
  // Coming back does not take the selection.
  EXPECT_EQ(list_->selected(), -1);
}

TEST_F(ListUpdateTest, ProxiesOfOneSourceAreLeftToTheWholeList) {
  CServerInfo& a = Add();
  CServerInfo& b = Add();
  for (CServerInfo* s : {&a, &b}) {
    s->dir = "opl";
    s->proxy = true;
    s->SetProxyAddress("192.0.2.1:27020");
  }
  FilterSettings f;
  EXPECT_TRUE(ApplyFilters(Head(), f, false));
  EXPECT_EQ(FilterServer(a, f, false), FilterVerdict::kGrouped);
  b.SetProxyAddress("192.0.2.2:27020");
  EXPECT_FALSE(ApplyFilters(Head(), f, false));  // two groups of one
  a.proxy = false;
  EXPECT_EQ(FilterServer(a, f, false), FilterVerdict::kShown);
}

TEST_F(ListUpdateTest, ARowLeftUnsortedStaysWhereItStands) {
  auto [a, b] = TwoSortedByName("zulu", "alpha");
  list_->Fill(Head(), false);
  a.name = "aaa";
  EXPECT_FALSE(list_->UpdateServer(&a));
  EXPECT_EQ(Rows(), (std::vector<CServerInfo*>{&a, &b}));
  b.filtered = true;
  EXPECT_FALSE(list_->UpdateServer(&b));
  EXPECT_EQ(Rows(), std::vector<CServerInfo*>{&a});
  // Sorting by a header click gives the rows an order to keep again.
  list_->SortRows();
  b.filtered = false;
  EXPECT_TRUE(list_->UpdateServer(&b));
  EXPECT_EQ(Rows(), (std::vector<CServerInfo*>{&a, &b}));
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Records owned by the test, in list order.
struct Records {
  std::vector<std::unique_ptr<CServerInfo>> owned;
  std::vector<CServerInfo*> list;
  Records(int count, const std::string& net) {
    for (int i = 0; i < count; ++i) {
      owned.push_back(std::make_unique<CServerInfo>(net + std::to_string(i), 27015));
      list.push_back(owned.back().get());
    }
  }
};

// Moves leave old values behind; a long run of them is packed now and then
// and must keep the order intact.
TEST(ServerOrderTest, ALongRunOfMovesKeepsTheOrder) {
  std::mt19937 rng(3);
  Records records(12, "10.0.1.");
  std::vector<CServerInfo*>& list = records.list;
  SortKeys() = {6, -10};
  ServerOrder order;
  order.Sort(list);
  for (int step = 0; step < 5000; ++step) {
    CServerInfo* s = list[rng() % list.size()];
    const long at = order.Find(s);
    ASSERT_GE(at, 0);
    s->name = std::string(rng() % 20, char('a' + rng() % 3));
    s->currentplayers = int(rng() % 4);
    // Both ways of moving a record: in place, or out and in again.
    if (step % 2) {
      order.Move(size_t(at));
    } else {
      order.Erase(size_t(at));
      order.Insert(s);
    }
  }
  std::vector<CServerInfo*> kept;
  for (size_t i = 0; i < order.size(); ++i) kept.push_back(order.at(i));
  EXPECT_EQ(kept, ByComparison(list));
  long long players = 0;
  for (CServerInfo* s : list) players += s->currentplayers;
  EXPECT_EQ(order.players(), players);
  SortKeys() = {1};
}

// Records sorted again start from the last order (the same records, or
// some hidden or shown since); whatever changed in between (a few records
// or all of them) must still come out sorted.
TEST(ServerOrderTest, TheSameRecordsSortedAgainComeOutSorted) {
  std::mt19937 rng(5);
  Records records(400, "10.0.2.");
  const std::vector<CServerInfo*>& doc = records.list;
  auto randomise = [&](CServerInfo& s) {
    s.name = "Server " + std::to_string(rng() % 50) + (rng() % 2 ? " of the long fleet name" : "");
    s.map = "m" + std::to_string(rng() % 4);
    s.svping = rng() % 5 ? double(rng() % 100) / 1000.0 : 0.0;
  };
  for (CServerInfo* s : doc) randomise(*s);
  ServerOrder order;
  for (int round = 0; round < 40; ++round) {
    SortKeys() = round % 10 == 9 ? std::vector<int>{-6} : std::vector<int>{8, -7, 6};
    // None, a few, one jumping to an end, or all of them changed.
    const size_t changes = round % 4 == 0 ? 0 : round % 4 == 1 ? 3 : round % 4 == 2 ? 40 : doc.size();
    for (size_t c = 0; c < changes; ++c) randomise(*doc[rng() % doc.size()]);
    if (round % 5 == 4) doc[rng() % doc.size()]->map = round % 2 ? "aaa" : "zzz";
    // Every record, or most (a filter changed), or a few.
    std::vector<CServerInfo*> shown;
    const unsigned keep = round % 3 == 0 ? 100 : round % 3 == 1 ? 90 : 10;
    for (CServerInfo* s : doc)
      if (rng() % 100 < keep) shown.push_back(s);
    std::vector<CServerInfo*> sorted = shown;
    order.Sort(sorted);
    ASSERT_EQ(sorted, ByComparison(shown)) << "round " << round;
  }
  SortKeys() = {1};
}

// The sort folds its texts several bytes at a time; it must order them as
// strcasecmp does: letters of either case alike, other bytes (high ones,
// the neighbours of the letters) as they are, and a zero byte ending the
// text wherever it stands.
TEST(ServerOrderTest, TextsOrderAsTheCLibraryComparesThem) {
  static const char kBytes[] = {'a', 'A', 'z', 'Z', 'm', '@', '[', '`', '{', ' ', '\0', '\x80', '\xC1', '\xE1'};
  std::mt19937 rng(9);
  Records records(300, "10.0.3.");
  for (CServerInfo* s : records.list) {
    // Long shared beginnings, so that the bytes past the first eight count.
    s->name = std::string(rng() % 3 ? "Server 0" : "");
    for (size_t i = 0, n = rng() % 24; i < n; ++i) s->name += kBytes[rng() % sizeof kBytes];
    s->map = std::string(1, kBytes[rng() % sizeof kBytes]) + char('a' + rng() % 2);
  }
  for (const std::vector<int>& keys : {std::vector<int>{6}, std::vector<int>{-6}, std::vector<int>{8, 6}}) {
    SortKeys() = keys;
    std::vector<CServerInfo*> sorted = records.list;
    ServerOrder order;
    order.Sort(sorted);
    EXPECT_EQ(sorted, ByComparison(records.list)) << keys.front();
  }
  SortKeys() = {1};
}

}  // namespace
}  // namespace kv::test
