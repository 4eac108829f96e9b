/*
 * Checks how the server list is written to disk and read back, for sound files, damaged files and
 * files typed by hand. SaveServerFile and LoadServerFile work on one path in the test's directory,
 * ParseServerFile works on text in memory, and CNetGameDoc joins them by loading when it opens and
 * saving when it closes. ParseServerFile returns records in file order, but LoadServerFile puts
 * each one at the front of a linked list, so a loaded list runs backwards. Questions to the user
 * are collected in prompts and answered from answer, so loops clear the first and set the second
 * before each load. Lists are raw pointers that the test has to free.
 */
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "browser/net_game_doc.h"
#include "browser/server_file.h"
#include "platform/atomic_file.h"
#include "browser_fixture.h"

namespace kv::test {
namespace {

class ServerFileTest : public BrowserTest {
 protected:
  std::string Path() const { return (dir_ / "favsvrs.dat").string(); }
  // Binary mode keeps the line ends and zero bytes exactly as given, which the comparisons with
  // backup files rely on. The stream closes at the end of the statement, so the file is complete
  // before the next call.
  void WriteText(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  // Builds one block only; callers add the outer braces, and the body has to bring its own line
  // ends.
  static std::string Block(const std::string& body) { return "\tserver\r\n\t{\r\n" + body + "\t}\r\n"; }
};

TEST_F(ServerFileTest, SaveLoadReversesAndSecondRoundTripRestores) {
  CServerInfo* head = nullptr;
  for (const char* a : {"10.0.0.3", "10.0.0.2", "10.0.0.1"}) {
    auto* s = new CServerInfo(a, 27015);
    s->next = head;
    head = s;
  }
  head->AddRule("mp_timelimit", "20");
  head->AddRule("sv_gravity", "800");
  head->fullmax = 4;
  head->AllocatePlayers(8);
  head->players[2] = std::make_unique<CPlayerInfo>();
  head->players[2]->name = "Vex";
  head->players[2]->frags = 12;
  ASSERT_TRUE(SaveServerFile(Path(), head));

  CServerInfo* loaded = nullptr;
  EXPECT_EQ(LoadServerFile(Path(), &loaded), 3);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->address, "10.0.0.3");
  EXPECT_EQ(loaded->next->next->address, "10.0.0.1");
  const CServerInfo& first = *loaded->next->next;
  ASSERT_EQ(first.rules.size(), 2u);
  EXPECT_EQ(first.rules[0].key, "mp_timelimit");  // read back to the front: order flips
  EXPECT_EQ(first.fullmax, 4);
  // Eight slots were asked for above, but with fullmax at 4 the file gives back four. The player
  // keeps slot 2 and the other slots are not closed up.
  ASSERT_EQ(first.players.size(), 4u);
  ASSERT_TRUE(first.players[2]);
  EXPECT_EQ(first.players[2]->name, "Vex");
  EXPECT_EQ(first.players[2]->frags, 12);

  ASSERT_TRUE(SaveServerFile(Path(), loaded));
  CServerInfo* again = nullptr;
  LoadServerFile(Path(), &again);
  EXPECT_EQ(again->address, "10.0.0.1");
  // AddRule also puts new rules at the front, so the first list began with sv_gravity. One round
  // trip made mp_timelimit first, and the second restores the starting order.
  EXPECT_EQ(again->rules[0].key, "sv_gravity");
  EXPECT_TRUE(prompts.empty());
  for (CServerInfo* l : {head, loaded, again}) {
    while (l) {
      // The next pointer has to be read before the record holding it is deleted.
      CServerInfo* n = l->next;
      delete l;
      l = n;
    }
  }
}

TEST_F(ServerFileTest, FieldsReadAsWritten) {
  ServerFileContents c = ParseServerFile(
      "{\r\n" +
      Block("\t\t\"address\" \"h\"\r\n\t\t\"SECURE\" \"0\"\r\n\t\t\"password\" \"1\"\r\n\t\t\"ping07\" \"0.25\"\r\n"
            "\t\t\"ping7\" \"0.5\"\r\n\t\t\"ping40\" \"0.5\"\r\n\t\t\"svtype\" \"dedicated\"\r\n\t\t\"url\" \"\"\r\n"
            "\t\t\"fullmax\" \"10\"\r\n\t\tplayers 03\r\n\t\t{\r\n\t\t}\r\n\t\t\"unknown\" \"x\"\r\n") +
      "}\r\n");
  ASSERT_EQ(c.result, ServerFileResult::Ok);
  ASSERT_EQ(c.records.size(), 1u);
  const CServerInfo& r = *c.records[0];
  EXPECT_FALSE(r.secure);
  EXPECT_TRUE(r.password);
  // A ping key needs two characters after the word: ping07 fills slot 7, and ping7, though it
  // comes later, does not replace it. Slot 40 lies outside the history, so ping40 is dropped too.
  EXPECT_EQ(r.ping_history[7], 0.25);
  for (int i = 0; i < kPingHistorySize; ++i)
    if (i != 7) {
      EXPECT_EQ(r.ping_history[i], 0.0) << i;
    }
  // The field is a single character, so of "dedicated" just the first letter is kept.
  EXPECT_EQ(r.svtype, 'd');
  EXPECT_EQ(r.url, "");
  EXPECT_EQ(r.fullmax, 3);  // the players line wins
  EXPECT_EQ(r.players.size(), 3u);
}

TEST_F(ServerFileTest, NotAFileLoadsNothingSilently) {
  WriteText("server { }");
  CServerInfo* head = nullptr;
  // Text that does not open with a brace is no server list at all. It gives 0 records and leaves
  // head null, and no question is asked, unlike a list with a damaged block.
  EXPECT_EQ(LoadServerFile(Path(), &head), 0);
  EXPECT_EQ(head, nullptr);
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(LoadServerFile((dir_ / "missing.dat").string(), &head), 0);
  EXPECT_TRUE(prompts.empty());
}

TEST_F(ServerFileTest, DamagedBlockKeepsEarlierRecordsAndOffersDeletion) {
  const std::string good = Block("\t\t\"address\" \"a\"\r\n");
  struct Case {
    std::string damaged;
    bool brace_message;
    std::string got = "nobrace";
  };
  // In turn: a value cut by the end of the file, a word where the brace belongs, the end of the
  // file there, player 02 where the slots are 0 and 1, a misspelt player line, a negative count,
  // an enormous count, and a second players section.
  for (const Case& k : {Case{"\tserver\r\n\t{\r\n\t\t\"address\" \"cut", false},
                        Case{"\tserver\r\n\tnobrace\r\n", true},
                        Case{"\tserver\r\n", true, ""},
                        Case{Block("\t\tplayers 02\r\n\t\t{\r\n\t\t\tplayer 02\r\n\t\t\t{\r\n\t\t\t}\r\n\t\t}\r\n"), false},
                        Case{Block("\t\tplayers 02\r\n\t\t{\r\n\t\t\tplayor 01\r\n\t\t}\r\n"), false},
                        Case{Block("\t\tplayers -1\r\n\t\t{\r\n\t\t}\r\n"), false},
                        Case{Block("\t\tplayers 99999999\r\n\t\t{\r\n\t\t}\r\n"), false},
                        Case{Block("\t\tplayers 01\r\n\t\t{\r\n\t\t}\r\n\t\tplayers 01\r\n\t\t{\r\n\t\t}\r\n"), false}}) {
    for (int answer_yes : {0, 1}) {
      prompts.clear();
      answer = answer_yes ? kPromptYes : kPromptNo;
      WriteText("{\r\n" + good + k.damaged);
      CServerInfo* head = nullptr;
      EXPECT_EQ(LoadServerFile(Path(), &head), 1) << k.damaged;
      ASSERT_TRUE(head);
      EXPECT_EQ(head->address, "a");
      delete head;
      // A missing brace is reported in a message of its own before the question about deleting,
      // which makes two prompts; other damage brings up the question alone.
      ASSERT_EQ(prompts.size(), k.brace_message ? 2u : 1u) << k.damaged;
      if (k.brace_message) {
        EXPECT_EQ(prompts[0], "Expecting '{', got '" + k.got + "'");
      }
      // Yes deletes the file and no leaves it in place.
      EXPECT_EQ(std::filesystem::exists(Path()), !answer_yes);
    }
  }
}

// A damaged block between favourites: the ones after it load too, and the
// file as it was is kept beside it before closing writes the list over it.
TEST_F(ServerFileTest, DamagedBlockBetweenFavouritesLosesNothing) {
  auto fav = [](const char* address) {
    return Block(std::string("\t\t\"address\" \"") + address + "\"\r\n\t\t\"favorite\" \"1\"\r\n" +
                 "\t\t\"proxyaddress\" \"relay.example:27020\"\r\n");
  };
  // A player number beyond the two slots, a block without its opening brace, and a rules section
  // without one. The second also holds the word server as a quoted value, ahead of the real next
  // block.
  const std::string damaged[] = {
      Block("\t\tplayers 02\r\n\t\t{\r\n\t\t\tplayer 07\r\n\t\t\t{\r\n\t\t\t}\r\n\t\t}\r\n"),
      "\tserver\r\n\tnobrace\r\n\t\t\"name\" \"server\"\r\n\t}\r\n",
      Block("\t\trules\r\n\t\tx\r\n\t\t}\r\n"),
  };
  for (const std::string& bad : damaged) {
    prompts.clear();
    answer = kPromptNo;
    const std::string text = "{\r\n" + fav("10.0.0.1") + bad + fav("10.0.0.2") + "}\r\n";
    WriteText(text);
    // With a backup of an earlier text still there, this round's copy would get another name and
    // the comparison below would read the wrong file.
    std::filesystem::remove(Path() + ".bad");
    {
      // The inner scope matters: the document saves when it is destroyed at the closing brace, and
      // the load after it must see that new file.
      DocOptions o;
      o.server_file = Path();
      CNetGameDoc doc(o);
      ASSERT_TRUE(doc.servers && doc.servers->next) << bad;
      EXPECT_EQ(doc.servers->address, "10.0.0.2");
      EXPECT_EQ(doc.servers->next->address, "10.0.0.1");
      EXPECT_EQ(doc.servers->proxy_port, 27020);  // taken without a name lookup
      EXPECT_FALSE(prompts.empty());  // the delete question, answered no
      doc.save_on_close = true;
    }
    CServerInfo* head = nullptr;
    EXPECT_EQ(LoadServerFile(Path(), &head), 2) << bad;
    CNetGameDoc::DeleteList(head);
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(Path() + ".bad", kept));
    EXPECT_EQ(kept, text);
  }
  // A second, different failure does not write over the first backup.
  WriteText("not a server list");
  CServerInfo* head = nullptr;
  // Nothing is loaded and nothing is asked for such text, yet its bytes are still copied aside.
  EXPECT_EQ(LoadServerFile(Path(), &head), 0);
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(Path() + ".bad2", kept));
  EXPECT_EQ(kept, "not a server list");
  EXPECT_EQ(LoadServerFile(Path(), &head), 0);  // the same text again: no third copy
  EXPECT_FALSE(std::filesystem::exists(Path() + ".bad3"));
}

// Any record built from bytes a server may send saves and loads back equal,
// and none can hide the records after it.
TEST_F(ServerFileTest, AnyRecordReadsBackEqualAndHidesNothing) {
  const char* hostile[] = {"}", "{", "server", "\"", "\\", "\\q", "\"}\r\n\tserver\r\n\t{", "//", "\r\n}", "rules",
                           "players 03", "\t", "", "\\0", "a\"\"\"b"};
  // The fixed seed makes the generator give the same numbers on each run, so a failing round can
  // be repeated.
  std::mt19937 rng(2);
  auto text = [&] {
    std::string t;
    for (int n = int(rng() % 4); n > 0; --n) {
      if (rng() % 3 == 0) t += char(rng() % 256);
      else t += hostile[rng() % std::size(hostile)];
    }
    // The length is given because a string built from the bare literal would end at the zero byte
    // and add nothing.
    if (rng() % 8 == 0) t += std::string("\0x", 2);
    return t;
  };
  for (int round = 0; round < 300; ++round) {
    CServerInfo* head = nullptr;
    std::vector<CServerInfo*> made;
    for (int i = 0; i < 3; ++i) {
      auto* r = new CServerInfo("10.0.0." + std::to_string(i + 1), 27015);
      r->name = text();
      r->map = text();
      r->game = text();
      r->dir = text();
      r->url = text();
      r->SetKvVersion(text());
      // For an empty text c_str()[0] is the terminating zero, so this line also covers a record
      // with no type.
      r->svtype = text().c_str()[0];
      // The order in which the two arguments are made is not fixed by the language. That does no
      // harm, since the checks compare with what the record holds and not with an expected text.
      for (int k = int(rng() % 4); k > 0; --k) r->AddRule(text(), text());
      r->fullmax = 2;
      r->AllocatePlayers(2);
      r->players[1] = std::make_unique<CPlayerInfo>();
      r->players[1]->name = text();
      r->next = head;
      head = r;
      // Inserting at the front keeps made in the same order as the list, and so in the order of
      // the file. That is why made[i] and c.records[i] are the same server below.
      made.insert(made.begin(), r);
    }
    ASSERT_TRUE(SaveServerFile(Path(), head));
    std::string file;
    ASSERT_TRUE(ReadWholeFile(Path(), file));
    ServerFileContents c = ParseServerFile(file);
    ASSERT_EQ(c.result, ServerFileResult::Ok) << file;
    ASSERT_EQ(c.records.size(), 3u) << file;
    for (size_t i = 0; i < 3; ++i) {
      const CServerInfo& a = *made[i];
      const CServerInfo& b = *c.records[i];
      EXPECT_EQ(b.address, a.address);
      EXPECT_EQ(b.name, a.name);
      EXPECT_EQ(b.map, a.map);
      EXPECT_EQ(b.game, a.game);
      EXPECT_EQ(b.dir, a.dir);
      EXPECT_EQ(b.url, a.url);
      EXPECT_EQ(b.kvversion, a.kvversion);
      EXPECT_EQ(b.svtype, a.svtype);
      ASSERT_EQ(b.rules.size(), a.rules.size());
      for (size_t k = 0; k < a.rules.size(); ++k) {
        // With three rules, the first one read is compared with index 2 of the record that was
        // saved.
        EXPECT_EQ(b.rules[k].key, a.rules[a.rules.size() - 1 - k].key);  // order flips on reading
        EXPECT_EQ(b.rules[k].value, a.rules[a.rules.size() - 1 - k].value);
      }
      ASSERT_EQ(b.players.size(), 2u);
      ASSERT_TRUE(b.players[1]);
      EXPECT_EQ(b.players[1]->name, a.players[1]->name);
    }
    CNetGameDoc::DeleteList(head);
  }
  EXPECT_TRUE(prompts.empty());
}

// A file written before texts were escaped: a rule of "}" (saved as it came)
// used to end the file there and lose the favourites after it unseen.
TEST_F(ServerFileTest, BracesInsideQuotesAreTexts) {
  const std::string text = "{\r\n" + Block("\t\t\"address\" \"a\"\r\n\t\trules\r\n\t\t{\r\n\t\t\t\"}\" \"}\"\r\n\t\t}\r\n") +
                           Block("\t\t\"address\" \"b\"\r\n\t\t\"name\" \"back\\slash\"\r\n") + "}\r\n";
  ServerFileContents c = ParseServerFile(text);
  ASSERT_EQ(c.result, ServerFileResult::Ok);
  ASSERT_EQ(c.records.size(), 2u);
  ASSERT_EQ(c.records[0]->rules.size(), 1u);
  EXPECT_EQ(c.records[0]->rules[0].key, "}");
  // The file has no escapes entry at its top, so a backslash is an ordinary character.
  EXPECT_EQ(c.records[1]->name, "back\\slash");  // no escapes in such a file
  EXPECT_EQ(ParseServerFile("{ server { \"kvversion\" \"" + std::string(100, 'k') + "\" } }").records[0]->kvversion.size(),
            kKvVersionMax);
}

// A block cut short by the next one, or a brace too many between blocks,
// is said (the delete question) and never hides the blocks after it.
TEST_F(ServerFileTest, CutBlockOrStrayBraceIsSaidAndHidesNothing) {
  for (const std::string& middle : {std::string("\tserver\r\n\t{\r\n\t\t\"address\" \"cut\"\r\n"),
                                    Block("\t\t\"address\" \"x\"\r\n") + "\t}\r\n",
                                    std::string("\tserver\r\n\t{\r\n\t\trules\r\n\t\t{\r\n\t\t\t\"k\"\r\n")}) {
    prompts.clear();
    answer = kPromptNo;
    WriteText("{\r\n" + Block("\t\t\"address\" \"a\"\r\n") + middle + Block("\t\t\"address\" \"b\"\r\n") + "}\r\n");
    CServerInfo* head = nullptr;
    // The count is not checked because the middle text can add a record of its own, as the
    // complete block x does in the second case.
    LoadServerFile(Path(), &head);
    ASSERT_TRUE(head) << middle;
    // Block b is the last in the file and the newest record is the head, so this proves that
    // reading got past the middle text.
    EXPECT_EQ(head->address, "b") << middle;
    EXPECT_FALSE(prompts.empty()) << middle;
    CNetGameDoc::DeleteList(head);
  }
}

// Files written by hand or by older launchers read as the token reader has
// always read them: quoting, comments, line breaks, escapes only under the
// top line, a zero byte ending the text, numbers as the C library reads them,
// keys in any case and order.
TEST_F(ServerFileTest, HandWrittenFilesReadAsTheyAlwaysDid) {
  struct Case {
    std::string file;
    std::function<void(const CServerInfo&)> check;
  };
  // Built by count, since a string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  auto one = [](const std::string& fields) { return "{ server { " + fields + " } }"; };
  const Case cases[] = {
      {"{ ser\"ver\" { \"address\" \"a\" } }", [](const CServerInfo& r) { EXPECT_EQ(r.address, "a"); }},
      {one("\"name\" \"\"\""), [](const CServerInfo& r) { EXPECT_EQ(r.name, "\""); }},
      {one("\"name\" ab\"\"\""), [](const CServerInfo& r) { EXPECT_EQ(r.name, "\""); }},
      {one("\"name\" ab\"c d\"\"map\" \"m\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.name, "abc d");  // the closing quote ends the word
         // No space is needed after a closing quote: the next quote opens a new word, here the key
         // map.
         EXPECT_EQ(r.map, "m");
       }},
      {one("\"name\" a\rb\r\n"), [](const CServerInfo& r) { EXPECT_EQ(r.name, "ab"); }},
      {"{ // a note\n server // another\n { \"name\" \"x//y\" \"map\" m//n\n }\n}",
       [](const CServerInfo& r) {
         EXPECT_EQ(r.name, "x//y");
         // Two slashes start a comment only where a word could begin; within a bare word or inside
         // quotes they are part of the text.
         EXPECT_EQ(r.map, "m//n");
       }},
      {one("\"name\" \"line\r\nbreak\tand tab\""), [](const CServerInfo& r) { EXPECT_EQ(r.name, "line\r\nbreak\tand tab"); }},
      {one("\"name\" \"a\\qb\\\\c\""), [](const CServerInfo& r) { EXPECT_EQ(r.name, "a\\qb\\\\c"); }},
      {"{ \"escapes\" \"1\" server { \"name\" \"a\\qb\\\\c\\0d\\xe\\\" } }",
       [](const CServerInfo& r) { EXPECT_EQ(r.name, std::string("a\"b\\c\0dxe\\", 10)); }},
      {"{ \"escapes\" \"1\" \"escapes\" \"0\" server { \"name\" \"a\\qb\" } }",
       [](const CServerInfo& r) { EXPECT_EQ(r.name, "a\\qb"); }},
      {one("\"name\" \"ab\"") + nul + " server { \"name\" \"hidden\" } }",
       [](const CServerInfo& r) { EXPECT_EQ(r.name, "ab"); }},
      {one("\"port\" \" 12\" \"maxplayers\" \"+5\" \"protocol\" \"12abc\" \"version\" \"99999999999\" "
           "\"size\" \"-9223372036854775809\" \"currentplayers\" \"x\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.port, 12);
         EXPECT_EQ(r.maxplayers, 5);
         EXPECT_EQ(r.protocol, 12);
         // The number is read as a long and then narrowed. Where long has 64 bits, 99999999999
         // keeps its low 32 bits and becomes 1215752191.
         EXPECT_EQ(r.version, static_cast<int>(99999999999L));
         // The text is one below the smallest 64-bit long, so reading stops at LONG_MIN, whose low
         // 32 bits are 0.
         EXPECT_EQ(r.size, static_cast<int>(LONG_MIN));
         EXPECT_EQ(r.currentplayers, 0);
       }},
      {one("\"svping\" \"1e3\" \"packetloss\" \"0x10\" \"ping00\" \"5.\" \"ping01\" \".5\" \"ping02\" \"-0.250000\" "
           "\"ping03\" \"0.1234567890123456789\" \"ping04\" \"  7.5\" \"ping05\" \"123456789.123456\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.svping, 1000.0);
         EXPECT_EQ(r.packetloss, 16.0f);
         EXPECT_EQ(r.ping_history[0], 5.0);
         EXPECT_EQ(r.ping_history[1], 0.5);
         EXPECT_EQ(r.ping_history[2], -0.25);
         // The comparison is exact, so the reader has to round to the same double as the compiler
         // does for this literal.
         EXPECT_EQ(r.ping_history[3], 0.1234567890123456789);
         EXPECT_EQ(r.ping_history[4], 7.5);
         EXPECT_EQ(r.ping_history[5], 123456789.123456);
       }},
      {one("\"PORT\" \"7\" \"Address\" \"b\" \"PING05\" \"0.5\" \"ping 7\" \"0.25\" \"ping+1\" \"0.125\" "
           "\"ping32\" \"9\" \"unknown\" \"x\" \"name\" \"n\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.port, 7);
         EXPECT_EQ(r.address, "b");
         EXPECT_EQ(r.name, "n");
         EXPECT_EQ(r.ping_history[5], 0.5);
         // The two characters after ping are read as a number, so " 7" is slot 7 and "+1" is slot
         // 1. The keys ping32 and unknown are passed over, and the name after them is still read.
         EXPECT_EQ(r.ping_history[7], 0.25);
         EXPECT_EQ(r.ping_history[1], 0.125);
       }},
      {one("\"name\" \"server\" \"map\" \"}\" \"game\" \"{\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.name, "server");
         EXPECT_EQ(r.map, "}");
         EXPECT_EQ(r.game, "{");
       }},
      {one("\"name\" \"" + std::string(5000, 'n') + "\" \"kvversion\" \"" + std::string(40, 'k') + "\""),
       [](const CServerInfo& r) {
         // A name has no length limit here, whereas kvversion is cut to kKvVersionMax.
         EXPECT_EQ(r.name, std::string(5000, 'n'));
         EXPECT_EQ(r.kvversion, std::string(kKvVersionMax, 'k'));
       }},
  };
  for (const Case& c : cases) {
    ServerFileContents got = ParseServerFile(c.file);
    EXPECT_EQ(got.result, ServerFileResult::Ok) << c.file;
    // An ASSERT, because the check below uses records[0]. It also proves that the server placed
    // after the zero byte was not read.
    ASSERT_EQ(got.records.size(), 1u) << c.file;
    c.check(*got.records[0]);
  }
  // A bare word where a value belongs ends the block there: it is damaged.
  EXPECT_EQ(ParseServerFile(one("\"name\" server")).result, ServerFileResult::BlockFailed);
}

}  // namespace
}  // namespace kv::test
