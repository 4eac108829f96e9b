/*
 * Checks how the launcher reads and rewrites the game's config file, from single words through
 * single lines to a whole record kept in a temporary folder. Most tests write a text, load it into
 * a ConfigRecord, change a field, write it back and compare the bytes. The rule behind them is
 * that a rewrite touches only lines the record owns, and that writing the same record twice
 * changes nothing. The key table is shared by all steps, because it decides which bind lines count
 * as the launcher's.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "platform/text_util.h"

#include "config/config_record.h"
#include "platform/temp_dir.h"
#include "base/param_text.h"

namespace kv {
namespace {

// The index is the key slot, and unnamed slots stay empty. "X" is upper case and "a" lower case so
// that both ways of matching get tried, and "<UNK201>" is a name that must never be found as a
// key.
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

// The loop ends when Next has no token left, not when a token is empty, so a quoted "" is
// collected like any other word.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  ConfigTokenizer tok(text);
  while (auto t = tok.Next()) out.emplace_back(*t);
  return out;
}

TEST(ConfigTokenizerTest, SplitsQuotesCommentsAndControlCharacters) {
  using V = std::vector<std::string>;
  // The literal is split after \x01 because a hex escape takes all the hex digits that follow, and
  // the c would become part of it.
  EXPECT_EQ(Tokens("a\tb\x01"
                   "c // comment \"x\"\nd"),
            (V{"a", "b", "c", "d"}));
  // A quote opens a string only at the start of a word, so x"y stays one word; a string left open
  // runs to the end of the text.
  EXPECT_EQ(Tokens("name \"two words\" \"\" x\"y \"open to end"), (V{"name", "two words", "", "x\"y", "open to end"}));
  EXPECT_EQ(Tokens("\"a//b\" //"), (V{"a//b"}));
  // An unbalanced quote ends with its line.
  EXPECT_EQ(Tokens("name \"Bob\nbind x \"+jump\"\n"), (V{"name", "Bob", "bind", "x", "+jump"}));
  EXPECT_EQ(Tokens(""), V{});
  EXPECT_EQ(Tokens(std::string(3000, 'z')), V{std::string(3000, 'z')});
}

TEST(ConfigParseTest, ReadsEachLineAlone) {
  using K = ConfigLineKind;
  // The slot is -1 for lines that bind no key. For kind Other the last three fields are not
  // compared.
  struct Case {
    const char* line;
    K kind;
    int slot;
    const char* name;
    const char* value;
  } cases[] = {
      {"unbindall\n", K::Unbindall, -1, "", ""},
      {"bind \"x\" \"+jump\"\n", K::Bind, 65, "x", "+jump"},
      {"BIND TAB +score // scores\n", K::Bind, 9, "TAB", "+score"},
      {"bind nosuchkey \"say hi\"\n", K::Other, -1, "", ""},  // not the launcher's key
      {"bindx TAB \"+score\"\n", K::Other, -1, "", ""},       // merely begins with "bind"
      {"bind_size \"4\"\n", K::Var, -1, "bind_size", "4"},
      {"bind x \"+jump\"; echo hi\n", K::Other, -1, "", ""},  // two commands
      {"bind x\n", K::Other, -1, "", ""},
      {"alias q quit\n", K::Other, -1, "", ""},
      {"setinfo \"model\" \"hunter\"\r\n", K::Var, -1, "model", "hunter"},
      {"sensitivity \"5\"", K::Var, -1, "sensitivity", "5"},
      {"name \"Ace\rquit\"\n", K::Other, -1, "", ""},  // the engine ends a command at a carriage return
      {"+mlook\n", K::Plus, -1, "+mlook", ""},
      {"+mlook +jlook\n", K::Other, -1, "", ""},
      {"// sensitivity \"9\"\n", K::Other, -1, "", ""},
      {"\n", K::Other, -1, "", ""},
      {"\"\n", K::Other, -1, "", ""},
  };
  for (const Case& c : cases) {
    ParsedConfig p = ParseConfigText(c.line, TestKeys());
    ASSERT_EQ(p.lines.size(), 1u) << c.line;
    const ConfigLine& l = p.lines[0];
    // Whatever its kind, a line keeps its exact text with the line end, which is what lets a
    // rewrite give foreign lines back unchanged.
    EXPECT_EQ(l.raw, c.line);
    EXPECT_EQ(l.kind, c.kind) << c.line;
    if (l.kind == K::Other) continue;
    EXPECT_EQ(l.slot, c.slot) << c.line;
    EXPECT_EQ(l.name, c.name) << c.line;
    EXPECT_EQ(l.value, c.value) << c.line;
  }
  EXPECT_TRUE(ParseConfigText("setinfo _pw \"abc\"\n", TestKeys()).lines[0].setinfo);
  // Slot 0 is the answer for "not found", and the placeholder name in slot 201 counts as that.
  EXPECT_EQ(KeySlotOf(TestKeys(), "<unk201>"), 0);
  // A line of one word or of three never changes what the next line means.
  ParsedConfig p = ParseConfigText("echo\nalias q quit\nsensitivity \"5\"\n", TestKeys());
  // Were words paired across line ends, "echo" would take "alias" as its value and the variable on
  // the third line would be misread.
  ASSERT_EQ(p.lines.size(), 3u);
  EXPECT_EQ(p.lines[2].kind, K::Var);
  EXPECT_EQ(p.lines[2].name, "sensitivity");
}

// FindKeySlot is the reference here: the index has to give its answer for names in any case, empty
// names, unknown names and duplicates.
TEST(ConfigParseTest, KeySlotIndexFindsWhatAWalkDownTheListFinds) {
  KeyNames names = TestKeys();
  names[10] = "dup";
  names[20] = "DUP";  // a later slot of the same name never wins
  KeySlotIndex index(names);
  // The last key is two bytes long, X and a NUL; a lookup that stopped at the NUL would take it
  // for plain X.
  for (std::string_view key : std::initializer_list<std::string_view>{"x", "X", "tab", "Mouse1", "dup", "DuP", "a", "A", "", "<UNK201>", "<unk201>", "nosuch",
                               "MOUSE12", std::string_view("X\0", 2)})
    EXPECT_EQ(index.Find(key), FindKeySlot(names, key)) << key;
  EXPECT_EQ(index.Find("dup"), 10);
}

// The lines of a file the record does not own, each with a line end.
std::vector<std::string> NotOwnedLines(std::string_view text) {
  std::vector<std::string> out;
  for (const ConfigLine& l : ParseConfigText(text, TestKeys()).lines) {
    // Owned are binds to known keys, the record's options and the two look switches. A bind to an
    // unknown key parses as Other and so counts as foreign, as do "unbindall" and "+klook".
    bool owned = l.kind == ConfigLineKind::Bind || (l.kind == ConfigLineKind::Var && IsRecordOption(l.name)) ||
                 (l.kind == ConfigLineKind::Plus && (EqualNoCase(l.name, "+mlook") || EqualNoCase(l.name, "+jlook")));
    std::string raw = l.raw;
    // A last line without an end gets one once something is written after it, so both sides are
    // compared with the end in place.
    if (!raw.ends_with('\n')) raw += '\n';
    if (!owned) out.push_back(raw);
  }
  return out;
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // Resetting a record reads the command line, so each test starts from one without switches.
  void SetUp() override { SetParamText("korvane"); }
  ConfigFileAccess io() { return ConfigFileIn(dir.path() / "opl"); }
  // Ignores whether the load succeeded, because a missing file reports false but is then made from
  // defaults. The returned text is the file as it stands after the load.
  std::string Load(ConfigRecord& rec) {
    LoadConfigRecord(rec, keys, io(), {});
    return dir.Read("opl/config.cfg");
  }
  test::TempDir dir;
  KeyNames keys = TestKeys();
};

TEST_F(ConfigFileTest, SingleBindingReadsAndNewBindingsAreWrittenWithLowerCaseKey) {
  dir.Write("opl/config.cfg", "bind X \"+attack\"\n");
  ConfigRecord rec;
  ASSERT_TRUE(LoadConfigRecord(rec, keys, io(), {}));
  EXPECT_EQ(rec.keys[65].binding, "+attack");
  // The last argument chooses whether the key name is written in lower case. A binding that is
  // only a quote leaves nothing to write, so no line comes back.
  EXPECT_EQ(FormatBindLine("X", "+attack", true), "bind \"x\" \"+attack\"");
  EXPECT_EQ(FormatBindLine("X", "+attack", false), "bind \"X\" \"+attack\"");
  EXPECT_EQ(FormatBindLine("X", "\"", true), "");
}

TEST_F(ConfigFileTest, ReadsOptionsWithTheirRules) {
  dir.Write("opl/config.cfg", "rate \"0\"\nsensitivity \"7.5\"\ntopcolor \"99\"\nname \"Ace\"\n+jlook\n");
  ConfigRecord rec;
  ASSERT_TRUE(LoadConfigRecord(rec, keys, io(), {}));
  // A rate of 0 in the file is replaced by 2500, while the colour of 99 is taken as it is.
  EXPECT_EQ(rec.rate, 2500);
  EXPECT_FLOAT_EQ(rec.sensitivity, 7.5f);
  EXPECT_EQ(rec.topcolor, 99);
  EXPECT_EQ(rec.name, "Ace");
  // A record made from defaults writes "+mlook", but once a file exists the absence of that line
  // means off.
  EXPECT_FALSE(rec.mouse_look);  // no "+mlook" in the file
  EXPECT_TRUE(rec.joystick_look);
}

TEST_F(ConfigFileTest, RoundTripKeepsForeignLinesInPlace) {
  const std::string original =
      "unbindall\nbind \"a\" \"+forward\"\nbind \"MOUSE1\" \"+attack\"\ncl_foo \"1\"\nsetinfo \"_pw\" \"abc\"\n"
      "sensitivity \"5\" // mine\nhud_bar \"2\"\n+klook\n+mlook\n";
  dir.Write("opl/config.cfg", original);
  ConfigRecord rec;
  Load(rec);
  // The first write adds the options the file lacks after its last
  // variable, and changes nothing else.
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string first = dir.Read("opl/config.cfg");
  EXPECT_EQ(NotOwnedLines(first), NotOwnedLines(original));
  EXPECT_NE(first.find("hud_bar \"2\"\nlookstrafe \"0.000000\"\n"), std::string::npos) << first;
  // The value did not change, so the line keeps its own spelling "5" and its comment; only a
  // changed value is written in the long form, such as "4.000000" below.
  EXPECT_NE(first.find("sensitivity \"5\" // mine\n"), std::string::npos) << first;
  // SPACE has no line yet and needs a new one after the last bind, whereas "a" has one that must
  // change where it stands.
  rec.keys[32].binding = "+jump";
  rec.keys[97].binding = "+moveleft";
  rec.sensitivity = 4;
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string once = dir.Read("opl/config.cfg");
  // Changed lines in place, new ones beside their kind, the rest as it was.
  EXPECT_EQ(once.rfind("unbindall\nbind \"a\" \"+moveleft\"\nbind \"MOUSE1\" \"+attack\"\nbind \"SPACE\" \"+jump\"\n", 0), 0u);
  EXPECT_NE(once.find("cl_foo \"1\"\nsetinfo \"_pw\" \"abc\"\nsensitivity \"4.000000\" // mine\nhud_bar \"2\"\n"),
            std::string::npos)
      << once;
  // Added options go after the last variable but before the plus lines.
  EXPECT_LT(once.find("hud_bar"), once.find("MP3Volume \"0.800000\"\n"));
  EXPECT_LT(once.find("MP3Volume"), once.find("+klook\n+mlook\n"));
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

// The case a player met: one Done in Game options turned these lines into
// `alias "q"` / `quit "cl_custom"` and the game quit at its next start.
TEST_F(ConfigFileTest, OneOrThreeWordLinesSurviveDone) {
  // The file mixes the awkward cases: CRLF line ends, an empty line, a stray quote, a key the
  // launcher does not know, and a last line without an end.
  const std::string original =
      "// my settings\r\nalias q quit\r\n\r\necho hi\r\n+mlook\r\ncl_custom \"keep me\"\r\nsensitivity \"5\"\r\n"
      "bindx TAB \"+score\"\r\n\"stray\r\nbind nosuchkey \"say hi\"";
  dir.Write("opl/config.cfg", original);
  ConfigRecord rec;
  Load(rec);
  EXPECT_FLOAT_EQ(rec.sensitivity, 5);
  EXPECT_TRUE(rec.mouse_look);
  // "bindx" only begins like a bind, so TAB must stay unbound.
  EXPECT_TRUE(rec.keys[9].binding.empty());
  rec.crosshair = 0;  // Game options -> Done
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string once = dir.Read("opl/config.cfg");
  EXPECT_EQ(NotOwnedLines(once), NotOwnedLines(original));
  EXPECT_NE(once.find("+mlook\r\ncl_custom \"keep me\"\r\nsensitivity \"5\"\r\n"), std::string::npos) << once;
  // Added lines take over the CRLF ends the file already uses.
  EXPECT_NE(once.find("crosshair \"0.000000\"\r\n"), std::string::npos);
  // Done again changes nothing.
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  EXPECT_EQ(dir.Read("opl/config.cfg"), once);
  ConfigRecord again;
  Load(again);
  EXPECT_FLOAT_EQ(again.sensitivity, 5);
  EXPECT_TRUE(again.mouse_look);
  EXPECT_EQ(again.crosshair, 0);
}

// For any file: a rewrite with nothing changed gives the same bytes, and a
// rewrite after a change differs only in the lines the record owns, and
// reads back as the record.
TEST_F(ConfigFileTest, RewriteChangesOnlyOwnedLines) {
  const char* pieces[] = {
      "alias q quit", "echo hi", "+mlook", "+jlook", "+klook", "-mlook", "// comment", "", "  ", "\"", "\"half",
      "bind \"x\" \"+jump\"", "bind X +duck", "bind TAB \"+score\" // tab", "bind nosuch \"say\"", "bindx TAB \"+a\"",
      "bind x \"+jump\"; quit", "unbindall", "sensitivity \"5\"", "sensitivity 7.25", "name \"Ace\"",
      "setinfo \"name\" \"Bo\"", "setinfo _pw \"x\"", "cl_custom \"keep me\"", "rate \"0\"", "m_pitch \"-0.022\"",
      "name \"A\rquit\"", "bind SPACE \"\"", "topcolor \"12\" // team", "model", "a b c d", "\t\x01\x7f"};
  // The fixed seed makes the 400 rounds repeatable. Each text has 0 to 13 lines with mixed line
  // ends, and half of the last lines have none.
  std::mt19937 rng(19);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    int lines = int(rng() % 14);
    for (int i = 0; i < lines; ++i) {
      text += pieces[rng() % std::size(pieces)];
      if (i + 1 < lines || rng() % 2) text += rng() % 3 ? "\n" : "\r\n";
    }
    ConfigRecord rec;
    // Applying a file sets only what it mentions, so the record needs its defaults first.
    ResetConfigRecord(rec, keys);
    ApplyConfigFile(rec, ParseConfigText(text, keys));
    // The first rewrite adds the options the file lacks; from then on a
    // rewrite with nothing changed gives the same bytes.
    const std::string first = RewriteConfigText(rec, keys, text);
    ASSERT_EQ(RewriteConfigText(rec, keys, first), first) << text;
    // Each round changes one thing, or two in the last case. Case 2 goes both ways: it binds an
    // unbound key and clears a bound one, so lines are both added and removed.
    switch (rng() % 5) {
      case 0: rec.sensitivity += 1; break;
      case 1: rec.name = "New"; break;
      case 2: rec.keys[65].binding = rec.keys[65].binding.empty() ? "+use" : ""; break;
      case 3: rec.mouse_look = !rec.mouse_look; break;
      case 4: rec.keys[9].binding = "+showscores"; rec.topcolor = 99; break;
    }
    // Starts from either the completed file or the original text; the foreign lines and the record
    // read back must come out the same.
    const std::string after = RewriteConfigText(rec, keys, rng() % 2 ? first : text);
    ParsedConfig parsed = ParseConfigText(after, keys);
    std::vector<std::string> was = NotOwnedLines(text);
    // An empty file gains an "unbindall" line, which the record does not own, so it has to be
    // expected here.
    if (text.empty()) was.insert(was.begin(), "unbindall\n");
    ASSERT_EQ(was, NotOwnedLines(after)) << text << "\n--\n" << after;
    ConfigRecord back;
    // Read into a fresh record, so that a value missing from the text shows as a default instead
    // of a leftover.
    ResetConfigRecord(back, keys);
    ApplyConfigFile(back, parsed);
    EXPECT_EQ(back.name, rec.name) << after;
    EXPECT_FLOAT_EQ(back.sensitivity, rec.sensitivity) << after;
    EXPECT_EQ(back.topcolor, rec.topcolor) << after;
    EXPECT_EQ(back.mouse_look, rec.mouse_look) << after;
    EXPECT_EQ(back.keys[65].binding, rec.keys[65].binding) << after;
    EXPECT_EQ(back.keys[9].binding, rec.keys[9].binding) << after;
  }
}

TEST_F(ConfigFileTest, QuotesAndControlCharactersCannotInjectCommands) {
  ConfigRecord rec;
  Load(rec);
  // Quotes and control characters are dropped on writing and the rest is kept, giving Bob ;
  // quit+exec evil.cfg on one line. The semicolon may stay because it remains inside the quotes.
  rec.name = "Bob\" ; quit\n+exec evil.cfg\r";
  rec.model = "m\"odel";
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  // The variable's name is filtered as well as its value: a line feed in it would otherwise put
  // "quit" on a line of its own.
  ASSERT_TRUE(SetConfigVariable(io(), keys, "team\nquit", "red\"\nquit", true));
  const std::string text = dir.Read("opl/config.cfg");
  EXPECT_NE(text.find("name \"Bob ; quit+exec evil.cfg\"\n"), std::string::npos);
  EXPECT_NE(text.find("model \"model\"\n"), std::string::npos);
  EXPECT_NE(text.find("setinfo teamquit \"redquit\"\n"), std::string::npos);
  // Takes each line between two line ends. An odd number of quotes would mean a value left open,
  // and a line starting with "quit" would be a command that got through.
  for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; ++pos) {
    size_t start = text.rfind('\n', pos - 1);
    std::string line = text.substr(start == std::string::npos ? 0 : start + 1, pos - start - 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '"') % 2, 0) << line;
    EXPECT_NE(line.substr(0, 4), "quit") << line;
  }
}

TEST_F(ConfigFileTest, LastLineOfAnOptionIsTheOneChanged) {
  // A control byte inside the quoted key name does not stop it from matching MOUSE1, and quoted
  // slashes make a variable name, not a comment.
  dir.Write("opl/config.cfg", "bind \"MOUSE1\x02\" \"+attack\"\n\"//hidden\" \"1\"\nname \"Ace\"\ncl_x \"1\"\nname \"Old\"\n");
  ConfigRecord rec;
  Load(rec);
  EXPECT_EQ(rec.keys[200].binding, "+attack");
  EXPECT_EQ(rec.name, "Old");  // the engine runs the file down: its last line wins
  rec.name = "New";
  ASSERT_TRUE(WriteConfigRecord(rec, keys, io()));
  const std::string once = dir.Read("opl/config.cfg");
  ConfigRecord again;
  Load(again);
  EXPECT_EQ(again.name, "New");
  // Only the last "name" line was rewritten; the earlier one keeps its value and its place.
  EXPECT_LT(once.find("name \"Ace\""), once.find("name \"New\""));
  EXPECT_NE(once.find("\"//hidden\" \"1\"\n"), std::string::npos);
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
  // The result is false even though a file gets made: it tells whether one was read. The callback
  // fills in the defaults before they are written.
  EXPECT_FALSE(LoadConfigRecord(rec, keys, io(), [&](ConfigRecord& r) {
    defaults_used = true;
    r.keys[32].binding = "+jump";
  }));
  EXPECT_TRUE(defaults_used);
  const std::string text = dir.Read("opl/config.cfg");
  // The file opens with "unbindall", so the binds that follow start from a clear table.
  EXPECT_EQ(text.substr(0, 10), "unbindall\n");
  EXPECT_NE(text.find("bind \"SPACE\" \"+jump\""), std::string::npos);
  EXPECT_NE(text.find("+mlook\n"), std::string::npos);
  EXPECT_NE(text.find("m_pitch \"0.022000\""), std::string::npos);
}

TEST_F(ConfigFileTest, UnreadableFileIsLeftAlone) {
  // A folder under the file's name exists but cannot be read as a file. It must not be taken for a
  // missing one, which would be made from defaults, so the load and both kinds of write have to
  // fail.
  std::filesystem::create_directories(dir.path() / "opl" / "config.cfg");
  ConfigRecord rec;
  EXPECT_FALSE(LoadConfigRecord(rec, keys, io(), {}));
  EXPECT_FALSE(WriteConfigRecord(rec, keys, io()));
  EXPECT_FALSE(SetConfigVariable(io(), keys, "a", "b", false));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "opl" / "config.cfg"));
}

TEST_F(ConfigFileTest, FailedWriteIsReported) {
  // With a plain file in the folder's place, no path below it can be created, and the write must
  // return false.
  dir.Write("opl", "a file where the folder should be");
  ConfigRecord rec;
  EXPECT_FALSE(WriteConfigRecord(rec, keys, io()));
}

TEST_F(ConfigFileTest, SetAndGetOneVariableKeepOrder) {
  dir.Write("opl/config.cfg", "a \"1\"\nb \"2\"\nb \"3\"\n+x\n+y\n");
  EXPECT_EQ(GetConfigVariable(io(), keys, "B"), "3");  // the line the engine ends up with
  EXPECT_EQ(GetConfigVariable(io(), keys, "c"), std::nullopt);
  // Of the two "b" lines the last is changed, since that is the one the lookup above returned;
  // "console" is new and goes after the last variable, ahead of the plus lines.
  ASSERT_TRUE(SetConfigVariable(io(), keys, "b", "4", false));
  ASSERT_TRUE(SetConfigVariable(io(), keys, "console", "1.0", false));
  EXPECT_EQ(dir.Read("opl/config.cfg"), "a \"1\"\nb \"2\"\nb \"4\"\nconsole \"1.0\"\n+x\n+y\n");
  // The value is the same as before, yet the line changes, because the last argument asks for the
  // setinfo form.
  ASSERT_TRUE(SetConfigVariable(io(), keys, "a", "1", true));
  EXPECT_NE(dir.Read("opl/config.cfg").find("setinfo a \"1\"\n"), std::string::npos);
}

TEST_F(ConfigFileTest, ConsoleDefaultFollowsCommandLine) {
  ConfigRecord rec;
  // Has to be set before the reset, which is when the console default is taken from the command
  // line.
  SetParamText("korvane -toconsole");
  ResetConfigRecord(rec, keys);
  EXPECT_EQ(rec.console, 1);
  SetParamText("korvane");
  ResetConfigRecord(rec, keys);
  EXPECT_EQ(rec.console, 0);
  EXPECT_EQ(rec.keys[65].name, "X");
  // The reset copies names from the key table but leaves placeholder ones empty.
  EXPECT_EQ(rec.keys[201].name, "");
}

}  // namespace
}  // namespace kv
