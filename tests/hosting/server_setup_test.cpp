// The create-server dialog's rules, without the dialog: bounds, the map
// list, the listen server's command text and kvds's arguments.
#include <gtest/gtest.h>

#include "content/content_lists.h"
#include "hosting/server_setup.h"

namespace kv {
namespace {

// Numbers outside the range are moved to the nearer bound: "1" and "-5" give 2, "40" gives 32.
// Text with no leading number ends at 2, while digits before other characters still count, so
// "12abc" gives 12.
TEST(ServerSetup, MaxPlayersStayWithinTwoAndThirtyTwo) {
  const std::pair<const char*, int> cases[] = {{"1", 2}, {"40", 32}, {"lots", 2}, {"", 2}, {"8", 8}, {"-5", 2},
                                               {"32", 32}, {"12abc", 12}};
  for (const auto& [text, want] : cases) EXPECT_EQ(MaxPlayersFromText(text), want) << text;
}

TEST(ServerSetup, NamesAndPasswordsCannotEndAQuotedValue) {
  // The quotes, the semicolon and the control characters go, the words stay a single space apart,
  // and the trailing tab leaves no space behind.
  EXPECT_EQ(CleanServerText("My \"Best\"; quit\n server\t"), "My Best quit server");
  EXPECT_EQ(CleanServerText(std::string(100, 'n')).size(), kServerTextMax);
  EXPECT_EQ(CleanServerText("Caf\xc3\xa9"), "Caf\xc3\xa9");  // other bytes stay
}

TEST(ServerSetup, MapListPrefersTheGameDirectorysMaps) {
  std::vector<MapRecord> maps = {{"maps/Outpost.bsp", "tessaly"}, {"maps/relay.bsp", "tessaly"},
                                 {"maps/opl_station.bsp", "opl"}, {"maps/Harbor.bsp", "opl"},
                                 {"maps", "opl"},                  {"other/x.bsp", "opl"}};
  // The entries "maps" and "other/x.bsp" are dropped because they name no file below maps/. What
  // remains is lower-cased and sorted, so "maps/Harbor.bsp" comes out as "harbor.bsp", ahead of
  // "opl_station.bsp".
  EXPECT_EQ(ServerMapList(maps, "opl"), (std::vector<std::string>{"harbor.bsp", "opl_station.bsp"}));
  // No maps of its own: every directory's.
  EXPECT_EQ(ServerMapList(maps, "brawl"),
            (std::vector<std::string>{"harbor.bsp", "opl_station.bsp", "outpost.bsp", "relay.bsp"}));
}

TEST(ServerSetup, MapComesOnlyFromTheList) {
  const std::vector<std::string> list = {"harbor.bsp", "opl_station.bsp", "we;ird.bsp",
                                         "averyveryveryveryverylongmapname_over_32.bsp"};
  EXPECT_EQ(MapFromListText("harbor.bsp", list), "harbor");
  EXPECT_EQ(MapFromListText("opl_station.bsp", list), "opl_station");
  EXPECT_EQ(MapFromListText("", list), "unknown");
  EXPECT_EQ(MapFromListText("quarry.bsp", list), "unknown");  // not listed
  // Being on the list is not enough: a semicolon would end the map command in the text built
  // later.
  EXPECT_EQ(MapFromListText("we;ird.bsp", list), "unknown");  // not a plain name
  // A listed name that is too long is cut to kServerMapMax, not turned into "unknown".
  EXPECT_EQ(MapFromListText(list[3], list).size(), kServerMapMax);
}

TEST(ServerSetup, ListenServerCommandForLanAndInternet) {
  ServerChoices c = MakeServerChoices("40", "Kestrel's \"Den\"", "pw;x", "harbor.bsp", {"harbor.bsp"}, false);
  // The exact text matters, order included: the settings come before map, which starts the server.
  // The LAN choice changes both sv_lan and setmaster, and "40" has already become 32.
  EXPECT_EQ(ListenServerCommand(c, true),
            "disconnect\nsv_lan 1\nsetmaster disable\nmaxplayers 32\nsv_password \"pwx\"\nhostname \"Kestrel's Den\"\n"
            "map harbor\n");
  EXPECT_EQ(ListenServerCommand(c, false),
            "disconnect\nsv_lan 0\nsetmaster enable\nmaxplayers 32\nsv_password \"pwx\"\nhostname \"Kestrel's Den\"\n"
            "map harbor\n");
  // Filled by hand, the choices are still made safe.
  c.host_name = "a\"\nquit";
  c.map = "x;quit";
  // The host name is cleaned to "aquit", so the first "quit" in the text must sit one character
  // into that word and not stand as a command of its own.
  EXPECT_EQ(ListenServerCommand(c, true).find("quit"), ListenServerCommand(c, true).find("aquit") + 1);
  EXPECT_NE(ListenServerCommand(c, true).find("map unknown\n"), std::string::npos);
}

TEST(ServerSetup, DedicatedServerArgumentsKeepThePasswordOffTheCommandLine) {
  ServerChoices c = MakeServerChoices("8", "Base", "hunter2", "outpost.bsp", {"outpost.bsp"}, true);
  // With a password set, the argument is the marker "@stdin" and the password itself appears
  // nowhere in the list; an empty password is passed as an empty argument.
  EXPECT_EQ(DedicatedServerArgs(c, false, false, ""),
            (std::vector<std::string>{"+maxplayers", "8", "+sv_password", "@stdin", "+hostname=Base", "+map",
                                      "outpost"}));
  c.password.clear();
  EXPECT_EQ(DedicatedServerArgs(c, true, true, ""),
            (std::vector<std::string>{"-vellum", "+sv_lan", "1", "+maxplayers", "8", "+sv_password", "",
                                      "+hostname=Base", "+map", "outpost"}));
  // A game directory that is not a registered mod is not passed.
  EXPECT_EQ(DedicatedServerArgs(c, false, false, "../etc").size(), 7u);
  // Seven is the length of the plain list, from +maxplayers to the map name, so neither directory
  // added an argument.
  EXPECT_EQ(DedicatedServerArgs(c, false, false, "nosuchmod").size(), 7u);
}

}  // namespace
}  // namespace kv
