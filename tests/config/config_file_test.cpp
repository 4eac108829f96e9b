#include "config/config_file.h"

#include <gtest/gtest.h>

#include "config/config_record.h"
#include "platform/temp_dir.h"
#include "base/param_text.h"

namespace kv {
namespace {

KeyNames TestKeys() {
  KeyNames names;
  names[0] = "";
  names[9] = "TAB";
  names[32] = "SPACE";
  names[65] = "X";
  names[97] = "a";
  names[200] = "MOUSE1";
  names[201] = "<UNK201>";
  return names;
}

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  ConfigTokenizer tok(text);
  while (auto t = tok.Next()) out.emplace_back(*t);
  return out;
}

TEST(ConfigTokenizerTest, SplitsQuotesCommentsAndControlCharacters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Tokens("a\tb\x01"
                   "c // comment \"x\"\nd"),
            (V{"a", "b", "c", "d"}));
  EXPECT_EQ(Tokens("name \"two words\" \"\" x\"y \"open to end"), (V{"name", "two words", "", "x\"y", "open to end"}));
  EXPECT_EQ(Tokens("\"a//b\" //"), (V{"a//b"}));
  // An unbalanced quote ends with its line.
  EXPECT_EQ(Tokens("name \"Bob\nbind x \"+jump\"\n"), (V{"name", "Bob", "bind", "x", "+jump"}));
  EXPECT_EQ(Tokens(""), V{});
  EXPECT_EQ(Tokens(std::string(3000, 'z')), V{std::string(3000, 'z')});
}

TEST(ConfigParseTest, ParsesEachKindOfLine) {
  const std::string text =
      "unbindall\nbind \"x\" \"+jump\"\nBIND nosuchkey \"say hi\"\nbindx TAB \"+score\"\n"
      "setinfo \"model\" \"hunter\"\nsensitivity \"5\"\n+mlook\n+jlook\n";
  ParsedConfig p = ParseConfigText(text, TestKeys());
  EXPECT_EQ(p.binds[65].key, "x");
  EXPECT_EQ(p.binds[65].command, "+jump");
  EXPECT_TRUE(p.binds[0].key.empty());  // an unknown key takes no slot of its own
  ASSERT_EQ(p.foreign.size(), 1u);
  EXPECT_EQ(p.foreign[0].key, "nosuchkey");
  EXPECT_EQ(p.foreign[0].command, "say hi");
  EXPECT_EQ(KeySlotOf(TestKeys(), "<unk201>"), 0);
  EXPECT_EQ(p.binds[9].command, "+score");
  ASSERT_EQ(p.vars.size(), 2u);
  EXPECT_EQ(p.vars[0].name, "sensitivity");  // front-first
  EXPECT_TRUE(p.vars[1].setinfo);
  EXPECT_EQ(p.plus.front(), "+jlook");
}

TEST(ConfigParseTest, KeySlotIndexFindsWhatAWalkDownTheListFinds) {
  KeyNames names = TestKeys();
  names[10] = "dup";
  names[20] = "DUP";  // a later slot of the same name never wins
  KeySlotIndex index(names);
  for (std::string_view key : std::initializer_list<std::string_view>{"x", "X", "tab", "Mouse1", "dup", "DuP", "a", "A", "", "<UNK201>", "<unk201>", "nosuch",
                               "MOUSE12", std::string_view("X\0", 2)})
    EXPECT_EQ(index.Find(key), FindKeySlot(names, key)) << key;
  EXPECT_EQ(index.Find("dup"), 10);
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetParamText("korvane"); }
  ConfigFileAccess io() { return ConfigFileIn(dir.path() / "opl"); }
  std::string Load(ConfigRecord& rec) {
    LoadConfigRecord(rec, keys, io(), {});
    return dir.Read("opl/config.cfg");
  }
  test::TempDir dir;
  KeyNames keys = TestKeys();
};

TEST_F(ConfigFileTest, SingleBindingIsRewrittenWithLowerCaseKey) {
  dir.Write("opl/config.cfg", "bind X \"+attack\"\n");
  ConfigRecord rec;
  ASSERT_TRUE(LoadConfigRecord(rec, keys, io(), {}));
  EXPECT_EQ(rec.keys[65].binding, "+attack");
  ParsedConfig empty;
  empty.binds[65] = {"X", "+attack"};
  EXPECT_EQ(FormatConfigText(empty), "unbindall\nbind \"x\" \"+attack\"\n");
}

TEST_F(ConfigFileTest, ReadsOptionsWithTheirRules) {
  dir.Write("opl/config.cfg", "rate \"0\"\nsensitivity \"7.5\"\ntopcolor \"99\"\nname \"Ace\"\n+jlook\n");
  ConfigRecord rec;
  ASSERT_TRUE(LoadConfigRecord(rec, keys, io(), {}));
  EXPECT_EQ(rec.rate, 2500);
  EXPECT_FLOAT_EQ(rec.sensitivity, 7.5f);
  EXPECT_EQ(rec.topcolor, 99);
  EXPECT_EQ(rec.name, "Ace");
  EXPECT_FALSE(rec.mouse_look);  // no "+mlook" in the file
  EXPECT_TRUE(rec.joystick_look);
}

TEST_F(ConfigFileTest, RoundTripKeepsForeignLinesInPlace) {
  const std::string original =
      "unbindall\nbind \"a\" \"+forward\"\nbind \"MOUSE1\" \"+attack\"\ncl_foo \"1\"\nsetinfo \"_pw\" \"abc\"\n"
      "sensitivity \"5\"\nhud_bar \"2\"\n+klook\n+mlook\n";
  dir.Write("opl/config.cfg", original);
  ConfigRecord rec;
  Load(rec);
  rec.keys[32].binding = "+jump";
  rec.MP3Volume = 0.8f;
  rec.sensitivity = 4;
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string once = dir.Read("opl/config.cfg");
  EXPECT_NE(once.find("bind \"SPACE\" \"+jump\"\n"), std::string::npos);
  EXPECT_NE(once.find("MP3Volume \"0.800000\"\n"), std::string::npos);
  EXPECT_NE(once.find("setinfo _pw \"abc\"\n"), std::string::npos);
  // Foreign variables keep their order, the changed one is updated where it stood.
  size_t a = once.find("cl_foo \"1\""), b = once.find("setinfo _pw"), c = once.find("sensitivity \"4.000000\""),
         d = once.find("hud_bar \"2\"");
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_LT(once.find("+klook\n"), once.find("+mlook\n"));
  EXPECT_EQ(once.find("voice_modenable"), std::string::npos);
  // A second write of the same record changes nothing.
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  EXPECT_EQ(dir.Read("opl/config.cfg"), once);
  // Mouse look off drops "+mlook" and keeps the other plus lines.
  rec.mouse_look = false;
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string off = dir.Read("opl/config.cfg");
  EXPECT_EQ(off.find("+mlook"), std::string::npos);
  EXPECT_NE(off.find("+klook\n"), std::string::npos);
}

TEST_F(ConfigFileTest, QuotesAndControlCharactersCannotInjectCommands) {
  ConfigRecord rec;
  Load(rec);
  rec.name = "Bob\" ; quit\n+exec evil.cfg\r";
  rec.model = "m\"odel";
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  ASSERT_TRUE(SetConfigVariable(io(), keys, "team\nquit", "red\"\nquit", true));
  const std::string text = dir.Read("opl/config.cfg");
  EXPECT_NE(text.find("name \"Bob ; quit+exec evil.cfg\"\n"), std::string::npos);
  EXPECT_NE(text.find("model \"model\"\n"), std::string::npos);
  EXPECT_NE(text.find("setinfo teamquit \"redquit\"\n"), std::string::npos);
  for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; ++pos) {
    size_t start = text.rfind('\n', pos - 1);
    std::string line = text.substr(start == std::string::npos ? 0 : start + 1, pos - start - 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '"') % 2, 0) << line;
    EXPECT_NE(line.substr(0, 4), "quit") << line;
  }
}

// Lines with bytes the writer drops are read as their written form, so what
// the launcher writes reads back as the same lines.
TEST_F(ConfigFileTest, OddLinesAreReadAsTheyWillBeWritten) {
  dir.Write("opl/config.cfg",
            "bind \"MOUSE1\x02\" \"+attack\"\n\"+jlook\x01\"\n\"//hidden\" \"1\"\n\"cl\x7f_bob\" \"2\"\n"
            "name \"Ace\"\ncl_x \"1\"\nname \"Old\"\n");
  ConfigRecord rec;
  Load(rec);
  EXPECT_EQ(rec.keys[200].binding, "+attack");
  EXPECT_TRUE(rec.joystick_look);
  EXPECT_EQ(rec.name, "Old");  // the engine runs the file down: its last line wins
  // A changed option goes to that last line, so it is what the next read sees.
  rec.name = "New";
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string once = dir.Read("opl/config.cfg");
  ConfigRecord again;
  Load(again);
  EXPECT_EQ(again.name, "New");
  EXPECT_LT(once.find("name \"Ace\""), once.find("name \"New\""));
  EXPECT_NE(once.find("bind \"MOUSE1\" \"+attack\"\n"), std::string::npos);
  EXPECT_NE(once.find("cl_bob \"2\"\n"), std::string::npos);
  EXPECT_EQ(once.find("//"), std::string::npos);  // it would hide its line when read
  EXPECT_EQ(once.find("+jlook\n"), once.rfind("+jlook\n"));
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  EXPECT_EQ(dir.Read("opl/config.cfg"), once);
  // A name that writes as nothing takes every line of it away: the older
  // "Ace" must not come back in its place.
  rec.name = "\x01\"";
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string blank = dir.Read("opl/config.cfg");
  EXPECT_EQ(blank.find("name "), std::string::npos) << blank;
  EXPECT_NE(blank.find("cl_x \"1\"\n"), std::string::npos);
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  EXPECT_EQ(dir.Read("opl/config.cfg"), blank);
}

TEST_F(ConfigFileTest, MissingFileIsMadeFromDefaults) {
  ConfigRecord rec;
  bool defaults_used = false;
  EXPECT_FALSE(LoadConfigRecord(rec, keys, io(), [&](ConfigRecord& r) {
    defaults_used = true;
    r.keys[32].binding = "+jump";
  }));
  EXPECT_TRUE(defaults_used);
  const std::string text = dir.Read("opl/config.cfg");
  EXPECT_EQ(text.substr(0, 10), "unbindall\n");
  EXPECT_NE(text.find("bind \"SPACE\" \"+jump\""), std::string::npos);
  EXPECT_NE(text.find("+mlook\n"), std::string::npos);
  EXPECT_NE(text.find("m_pitch \"0.022000\""), std::string::npos);
}

TEST_F(ConfigFileTest, UnreadableFileIsLeftAlone) {
  std::filesystem::create_directories(dir.path() / "opl" / "config.cfg");
  ConfigRecord rec;
  EXPECT_FALSE(LoadConfigRecord(rec, keys, io(), {}));
  EXPECT_FALSE(WriteConfigRecord(rec, keys, io()));
  EXPECT_FALSE(SetConfigVariable(io(), keys, "a", "b", false));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "opl" / "config.cfg"));
}

TEST_F(ConfigFileTest, FailedWriteIsReported) {
  dir.Write("opl", "a file where the folder should be");
  ConfigRecord rec;
  EXPECT_FALSE(WriteConfigRecord(rec, keys, io()));
}

TEST_F(ConfigFileTest, SetAndGetOneVariableKeepOrder) {
  dir.Write("opl/config.cfg", "a \"1\"\nb \"2\"\nb \"3\"\n+x\n+y\n");
  EXPECT_EQ(GetConfigVariable(io(), keys, "B"), "3");  // the line the engine ends up with
  EXPECT_EQ(GetConfigVariable(io(), keys, "c"), std::nullopt);
  ASSERT_TRUE(SetConfigVariable(io(), keys, "b", "4", false));
  ASSERT_TRUE(SetConfigVariable(io(), keys, "console", "1.0", false));
  EXPECT_EQ(dir.Read("opl/config.cfg"), "unbindall\na \"1\"\nb \"2\"\nb \"4\"\nconsole \"1.0\"\n+x\n+y\n");
  ASSERT_TRUE(SetConfigVariable(io(), keys, "a", "1", true));
  EXPECT_NE(dir.Read("opl/config.cfg").find("setinfo a \"1\"\n"), std::string::npos);
}

TEST_F(ConfigFileTest, ConsoleDefaultFollowsCommandLine) {
  ConfigRecord rec;
  SetParamText("korvane -toconsole");
  ResetConfigRecord(rec, keys);
  EXPECT_EQ(rec.console, 1);
  SetParamText("korvane");
  ResetConfigRecord(rec, keys);
  EXPECT_EQ(rec.console, 0);
  EXPECT_EQ(rec.keys[65].name, "X");
  EXPECT_EQ(rec.keys[201].name, "");
}

}  // namespace
}  // namespace kv
