// Texts of any script keep their bytes through the favourites file and the
// settings store, whatever either's own escaping is.
#include <memory>

#include "browser/server_file.h"
#include "browser/server_info.h"
#include "platform/settings_store.h"
#include "browser_fixture.h"

namespace kv::test {
namespace {

class TextRoundTripTest : public BrowserTest {};

// ASCII, Latin-1 (an older peer's bytes), and two-, three- and four-byte UTF-8.
const std::string kTexts[] = {
    "Harbor",
    "Caf\xe9 D\xfcn",
    "Gr\xc3\xbc\xc3\x9f" "e",
    "\xe6\x9d\xb1\xe4\xba\xac Arena",
    "\xf0\x9f\x8e\xae Frag \xf0\x9f\x8e\xae",
};

TEST_F(TextRoundTripTest, FavouritesFileKeepsEveryByte) {
  CServerInfo* head = nullptr;
  int port = 27015;
  for (const std::string& t : kTexts) {
    auto* s = new CServerInfo("10.0.0.1", port++);
    s->name = t;
    s->map = t;
    s->AddRule("sv_motd", t);
    s->AllocatePlayers(1);
    s->players[0] = std::make_unique<CPlayerInfo>();
    s->players[0]->name = t;
    s->next = head;
    head = s;
  }
  const std::string path = (dir_ / "favsvrs.dat").string();
  ASSERT_TRUE(SaveServerFile(path, head));
  CServerInfo* loaded = nullptr;
  ASSERT_EQ(LoadServerFile(path, &loaded), 5);
  size_t i = 0;
  for (const CServerInfo* s = loaded; s; s = s->next, ++i) {
    ASSERT_LT(i, 5u);
    EXPECT_EQ(s->name, kTexts[i]);
    EXPECT_EQ(s->map, kTexts[i]);
    ASSERT_EQ(s->rules.size(), 1u);
    EXPECT_EQ(s->rules[0].value, kTexts[i]);
    ASSERT_FALSE(s->players.empty());
    ASSERT_TRUE(s->players[0]);
    EXPECT_EQ(s->players[0]->name, kTexts[i]);
  }
  for (CServerInfo* l : {head, loaded}) {
    while (l) {
      CServerInfo* n = l->next;
      delete l;
      l = n;
    }
  }
}

TEST_F(TextRoundTripTest, SettingsStoreKeepsEveryByte) {
  for (const std::string& t : kTexts) {
    ASSERT_TRUE(WriteSettingText("Player", t, t));
    EXPECT_EQ(ReadSettingText("Player", t, ""), t);
  }
  ResetSettingsStore(dir_ / "settings");  // read afresh from the files
  for (const std::string& t : kTexts) EXPECT_EQ(ReadSettingText("Player", t, ""), t);
}

}  // namespace
}  // namespace kv::test
