/*
 * Exercises the server list document: finding or adding records, removing duplicates, keeping
 * favourites, choosing the socket limit, saving and loading. Documents are built without the saved
 * list unless loading is the point, so a test controls the records itself. New records go to the
 * head of a linked list, which decides the orders expected below. Launcher values, parameter text,
 * profile and mod registry are process-wide and have to be set before the document or limit that
 * depends on them.
 */
#include "browser/net_game_doc.h"
#include "browser/server_file.h"
#include "browser_fixture.h"
#include "browser/player_config.h"
#include "config/profile.h"
#include "mods/mod_registry.h"

#include <fstream>

namespace kv::test {
namespace {

class DocumentTest : public BrowserTest {
 protected:
  std::unique_ptr<CNetGameDoc> MakeDoc() {
    DocOptions o;
    o.load_file = false;
    return std::make_unique<CNetGameDoc>(o);
  }
  static std::vector<std::string> Names(const CNetGameDoc& d) {
    std::vector<std::string> v;
    for (CServerInfo* s = d.servers; s; s = s->next) v.push_back(s->address + ":" + std::to_string(s->port));
    return v;
  }
};

TEST_F(DocumentTest, AddServerFindsOrMakes) {
  auto doc = MakeDoc();
  EXPECT_EQ(doc->AddServer(nullptr, 1, false), nullptr);
  CServerInfo* a = doc->AddServer("Host.Example", 0, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->port, 26000);
  EXPECT_EQ(a->name, "Host.Example");
  EXPECT_EQ(a->game, "KORVANE");
  // Port 0 became 26000 above and hosts match without regard to case, so this finds the first
  // record. Passing true adds a second record for the same address.
  EXPECT_EQ(doc->AddServer("host.example", 26000, false), a);
  EXPECT_NE(doc->AddServer("host.example", 26000, true), a);
  EXPECT_EQ(Names(*doc).size(), 2u);
}

TEST_F(DocumentTest, SortAndUnifyLeavesDescendingUniqueListKeepingFavourite) {
  auto doc = MakeDoc();
  for (auto [a, p] : std::vector<std::pair<const char*, int>>{
           {"10.0.0.2", 5}, {"10.0.0.10", 1}, {"10.0.0.2", 5}, {"10.0.0.2", 4}, {"10.0.0.10", 1}})
    doc->AddServer(a, p, true);
  doc->servers->next->next->next->favorite = true;  // the later 10.0.0.10 copy
  doc->SortAndUnify();
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"10.0.0.2:5", "10.0.0.2:4", "10.0.0.10:1"}));
  EXPECT_TRUE(doc->servers->next->next->favorite);
}

TEST_F(DocumentTest, FavouritesAndPreviousDetails) {
  auto doc = MakeDoc();
  doc->AddServer("a", 1, false)->favorite = true;
  CServerInfo* b = doc->AddServer("b", 1, false);
  b->name = "Known";
  b->svping = 0.05;
  b->currentplayers = 7;
  doc->AddServer("c", 1, false)->favorite = true;
  // The list runs c, b, a here. The unmarked b moves to previous, so that the fresh b added next
  // can take its name and ping from there; the player count is not carried over.
  doc->previous = doc->SetAsideNonFavorites();
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"c:1", "a:1"}));
  doc->AddServer("b", 1, true);
  doc->MergePreviousDetails();
  EXPECT_EQ(doc->previous, nullptr);
  CServerInfo* nb = doc->servers;
  EXPECT_EQ(nb->name, "Known");
  EXPECT_DOUBLE_EQ(nb->svping, 0.05);
  EXPECT_EQ(nb->currentplayers, 0);
  doc->KeepFavorites(true);
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"a:1", "c:1"}));  // survivors reversed
  doc->KeepFavorites(false);
  EXPECT_EQ(doc->servers, nullptr);
}

TEST_F(DocumentTest, SocketLimitFromRateBudgetAndSwitch) {
  struct Case {
    int rate, budget;
    const char* params;
    int limit;
  };
  // Rate picks a step of 15, 20, 40 or 100 sockets, which the budget then caps: 100 with a budget
  // of 30 gives 30. A -maxsockets value replaces the step, so 70 stands even at rate 100. Neither
  // way goes below 4.
  for (const Case& c : {Case{2600, 1000, "korvane", 15}, Case{3600, 1000, "korvane", 20}, Case{5100, 1000, "korvane", 40},
                        Case{9999, 1000, "korvane", 100}, Case{9999, 30, "korvane", 30}, Case{9999, 1, "korvane", 4},
                        Case{9999, 1000, "korvane -maxsockets 2", 4}, Case{100, 1000, "korvane -maxsockets 70", 70}}) {
    Launcher().socket_budget = c.budget;
    SetParamText(c.params);
    EXPECT_EQ(CNetGameDoc::ComputeSocketLimit(c.rate), c.limit) << c.rate << " " << c.params;
  }
}

// The socket limit follows the running config record's rate and the game
// directory the active mod, as each stands when the document is made.
TEST_F(DocumentTest, RateAndGameDirectoryComeFromTheirOwners) {
  ResetPlayerConfigCache();
  EXPECT_EQ(MakeDoc()->socket_limit, 15);  // the record's default rate, 2500
  EXPECT_EQ(MakeDoc()->game_dir, "tessaly");
  CreateProfile();
  // 3000 already reaches the step of 20 and 5000 that of 40, while a rate of 0 gets 15, as the
  // default does.
  for (auto [rate, limit] : std::vector<std::pair<float, int>>{{3000, 20}, {5000, 40}, {25000, 100}, {0, 15}}) {
    Profile()->config.rate = rate;
    EXPECT_EQ(MakeDoc()->socket_limit, limit) << rate;
  }
  DestroyProfile();
  DocOptions given;
  given.load_file = false;
  given.rate = 9999;
  EXPECT_EQ(CNetGameDoc(given).socket_limit, 100);

  std::filesystem::create_directories(dir_ / "opl");
  // The unnamed stream closes at the end of this statement, so the text is written out before
  // LoadModRegistry reads it.
  std::ofstream(dir_ / "opl" / "liblist.gam") << "game \"Outpost Legion\"\ngamedll x\n";
  ASSERT_EQ(LoadModRegistry(dir_.string()), 1);
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "opl")), ModActivation::Activated);
  EXPECT_EQ(MakeDoc()->game_dir, "opl");
  ASSERT_EQ(ActivateMod(nullptr), ModActivation::Activated);
  EXPECT_EQ(MakeDoc()->game_dir, "tessaly");
  FreeModRegistry();
}

TEST_F(DocumentTest, CreationReadsSwitchesAndFileAndSavesOnClose) {
  SetParamText("korvane -retries 5 -timeout 0.5");
  {
    // Leaving the inner scope destroys the document, which writes the list; only then can the next
    // one read x:2 back.
    auto doc = MakeDoc();
    EXPECT_EQ(doc->retries, 5);
    EXPECT_DOUBLE_EQ(doc->timeout, 0.5);
    doc->AddServer("x", 2, false);
    doc->save_on_close = true;
  }
  DocOptions o;
  CNetGameDoc loaded(o);
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"x:2"}));
  DocOptions quick;
  // A quick join document starts empty although the saved file still exists.
  quick.quick_join = true;
  CNetGameDoc q(quick);
  EXPECT_EQ(q.servers, nullptr);
}

}  // namespace
}  // namespace kv::test
