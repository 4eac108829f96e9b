// The filter dialog's values: loading, the boxes that switch each other off,
// and saving into the section of the dialog that opened it.
#include "browser/filter_choices.h"
#include "browser/filters.h"
#include "browser/server_info.h"
#include "browser_fixture.h"
#include "platform/settings_store.h"

namespace kv::test {
namespace {

using FilterChoicesTest = BrowserTest;

// A limit that is not in the list selects entry 0, not its nearest neighbour: 350 is entry 3, but
// 351 gives 0.
TEST_F(FilterChoicesTest, PingListSelectsTheStoredLimitOrTheFirst) {
  EXPECT_EQ(PingLimitIndex(-1), 0);
  EXPECT_EQ(PingLimitIndex(350), 3);
  EXPECT_EQ(PingLimitIndex(32767), 9);
  EXPECT_EQ(PingLimitIndex(351), 0);
  WriteSettingInt("Settings", "Filter PingMax", 700);
  EXPECT_EQ(LoadFilterChoices("Settings").ping_index, 5);
}

// Proxies only excludes both other boxes: switching it on ends with them off, and switching on
// either of them clears it. Whether the other two exclude each other is not checked here.
TEST_F(FilterChoicesTest, ProxyAndSecureBoxesSwitchEachOtherOff) {
  FilterChoices c;
  c.SetSecure(true);
  c.SetNoProxies(true);
  c.SetProxiesOnly(true);
  EXPECT_TRUE(c.proxies_only);
  EXPECT_FALSE(c.no_proxies);
  EXPECT_FALSE(c.secure);
  c.SetNoProxies(true);
  EXPECT_FALSE(c.proxies_only);
  c.SetProxiesOnly(true);
  c.SetSecure(true);
  EXPECT_FALSE(c.proxies_only);
  EXPECT_TRUE(c.secure);
  // Switching a box off leaves the others alone.
  c.SetSecure(false);
  // Clearing secure must not bring back the proxies only box that it had switched off.
  EXPECT_FALSE(c.secure);
  EXPECT_FALSE(c.proxies_only);
}

TEST_F(FilterChoicesTest, SavingWritesOnlyTheDialogsOwnSection) {
  FilterChoices c;
  c.ping = true;
  c.ping_index = 2;
  c.not_full = true;
  c.map = true;
  c.map_name = "har%bor/:\\";
  c.dedicated = true;
  SaveFilterChoices("SpectatorSettings", c, false);
  // The limit itself is stored, not its place in the list: index 2 becomes 250.
  EXPECT_EQ(ReadSettingInt("SpectatorSettings", "Filter PingMax", 0), 250);
  EXPECT_EQ(ReadSettingText("SpectatorSettings", "Filter Map Name", "x"), "harbor");
  EXPECT_EQ(ReadSettingText("SpectatorSettings", "Filter Game Name", ""), "Korvane");  // no game chosen
  c.game_dir = "C:/games/OPL";
  SaveFilterChoices("SpectatorSettings", c, false);
  // The chosen folder is cut to its last part and put in lower case before it is stored.
  EXPECT_EQ(ReadSettingText("SpectatorSettings", "Filter Game Name", ""), "opl");
  // Getting the fallback -5 back shows that the key was never written in the other section.
  EXPECT_EQ(ReadSettingInt("Settings", "Filter Dedicated", -5), -5);

  FilterSettings saved = ReadFilterSettings("SpectatorSettings");
  EXPECT_TRUE(saved.dedicated && saved.not_full && saved.ping);
  EXPECT_EQ(saved.ping_limit, 250);
  FilterSettings inet = ReadFilterSettings("Settings");
  EXPECT_FALSE(inet.dedicated || inet.not_full || inet.ping);

  // A cleared map box stores no name; loading shows what was saved.
  c.map = false;
  SaveFilterChoices("Settings", c, false);
  // The fallback "x" tells an empty stored name from a missing key. The name is still in c here,
  // so it is the cleared box that empties it.
  EXPECT_EQ(ReadSettingText("Settings", "Filter Map Name", "x"), "");
  FilterChoices back = LoadFilterChoices("Settings");
  EXPECT_TRUE(back.ping && back.not_full && back.dedicated);
  EXPECT_EQ(back.ping_index, 2);
  EXPECT_FALSE(back.map);
}

// With the last argument true the game filter is stored as on, and the game name is not written at
// all, so the fallback comes back.
TEST_F(FilterChoicesTest, VellumModeKeepsTheGameFilterOn) {
  FilterChoices c;
  SaveFilterChoices("Settings", c, true);
  EXPECT_EQ(ReadSettingInt("Settings", "Filter Game", 0), 1);
  EXPECT_EQ(ReadSettingText("Settings", "Filter Game Name", "unset"), "unset");
}

TEST_F(FilterChoicesTest, PingFilterKeepsAnswersFasterThanAMillisecond) {
  FilterSettings f;
  f.ping = true;
  f.ping_limit = 100;
  CServerInfo fast("127.0.0.1", 27015), silent("127.0.0.1", 27016);
  // This is 0.4 ms. Rounded to whole milliseconds it would be 0 and look like the second record,
  // which has no measured time and is hidden because the last argument is true.
  fast.svping = 0.0004;
  fast.next = &silent;
  ApplyFilters(&fast, f, true);
  EXPECT_FALSE(fast.filtered);
  EXPECT_TRUE(silent.filtered);
}

}  // namespace
}  // namespace kv::test
