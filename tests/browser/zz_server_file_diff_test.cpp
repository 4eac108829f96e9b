// Temporary: the new reader against the old CToken one.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "old_server_reader.h"

namespace kv::test {
namespace {

// Runs one text through both readers and demands the same result, damage count, error and records.
// An ASSERT here returns only from this function, so callers must look at HasFatalFailure
// themselves to stop. PrintToString keeps control bytes of a failing input readable in the
// message.
void Same(const std::string& text, size_t& records) {
  ServerFileContents a = oldreader::OldParseServerFile(text);
  ServerFileContents b = ParseServerFile(text);
  ASSERT_EQ(int(a.result), int(b.result)) << testing::PrintToString(text);
  ASSERT_EQ(a.damaged_blocks, b.damaged_blocks) << testing::PrintToString(text);
  ASSERT_EQ(a.error, b.error) << testing::PrintToString(text);
  // Has to come before the loop, which uses one index for both lists.
  ASSERT_EQ(a.records.size(), b.records.size()) << testing::PrintToString(text);
  for (size_t i = 0; i < a.records.size(); ++i)
    ASSERT_EQ(oldreader::Describe(*a.records[i]), oldreader::Describe(*b.records[i])) << testing::PrintToString(text);
  // Reached only when all records matched, so the total counts real comparisons.
  records += a.records.size();
}

// Builds a list of 0 to 3 records with awkward field values, checks that the new and old writers
// give the same bytes for it, and returns that text as input for the readers.
std::string RandomRecordFile(std::mt19937& rng) {
  // Pieces that mean something to the format: braces, quotes, backslashes, comment starts, line
  // ends and keywords. One of them closes a string and a block and opens another server, which
  // would show up as an extra record if a writer let it through unescaped.
  const char* pieces[] = {"}", "{", "server", "\"", "\\", "\\q", "\"}\r\n\tserver\r\n\t{", "//", "\r\n}", "rules",
                          "players 03", "\t", "", "\\0", "a\"\"\"b", "\r", "1.5", "-7", "x\ry"};
  auto text = [&] {
    std::string t;
    // Joins 0 to 3 parts, so the text may be empty; about a third of the parts are one random
    // byte, NUL included.
    for (int n = int(rng() % 4); n > 0; --n) {
      if (rng() % 3 == 0) t += char(rng() % 256);
      else t += pieces[rng() % std::size(pieces)];
    }
    return t;
  };
  CServerInfo* head = nullptr;
  for (int i = int(rng() % 4); i > 0; --i) {
    auto* r = new CServerInfo("10.0.0." + std::to_string(i), 27015 + i);
    r->name = text(); r->map = text(); r->game = text(); r->url = text(); r->dl = text();
    // For an empty text, c_str()[0] is the terminating NUL, so svtype gets a zero instead of a
    // read past the end.
    r->SetKvVersion(text()); r->svtype = text().c_str()[0];
    r->proxyaddress = rng() % 2 ? "1.2.3.4:5" : text();
    r->svping = double(rng() % 100000) / 997.0; r->packetloss = float(rng() % 5) * 12.5f;
    // One record in ten gets -1e300, 0 or 1e300, so that the writers also have to agree on numbers
    // of some 300 digits.
    if (rng() % 10 == 0) r->svping = 1e300 * double(rng() % 3) - 1e300;
    // The ranges run past sensible values on purpose: maxplayers goes from -3 to 66 and fullmax
    // from -20 to 279.
    r->port = int(rng()); r->maxplayers = int(rng() % 70) - 3; r->fullmax = int(rng() % 300) - 20;
    r->favorite = rng() % 2; r->svos = char(rng() % 256);
    for (int k = 0; k < 32; ++k) if (rng() % 5 == 0) r->ping_history[k] = double(rng()) / 1e6;
    for (int k = int(rng() % 4); k > 0; --k) r->AddRule(text(), text());
    if (rng() % 2) {
      // Drawn again as 0 to 4, independently of the 0 to 8 slots asked for below, so the two
      // numbers often disagree.
      r->fullmax = int(rng() % 5);
      r->AllocatePlayers(int(rng() % 9));
      // About half of the slots stay null, which both writers have to cope with.
      for (size_t p = 0; p < r->players.size(); ++p)
        if (rng() % 2) {
          r->players[p] = std::make_unique<CPlayerInfo>();
          r->players[p]->name = text();
          r->players[p]->frags = int(rng()) - int(rng());
        }
    }
    r->next = head;
    head = r;
  }
  // With no records head is null, so the empty list is compared too; the block writers take a
  // reference and are called only when there is a record.
  std::string file = FormatServerFile(head);
  EXPECT_EQ(file, oldreader::OldFormatServerFile(head));
  if (head) {
    EXPECT_EQ(FormatServerBlock(*head), oldreader::OldFormatServerBlock(*head));
  }
  // The list owns its records through plain pointers, so next is read before its record is
  // deleted.
  while (head) { CServerInfo* n = head->next; delete head; head = n; }
  return file;
}

// Makes 0 to 3 random edits to a text and stops early if it becomes empty. The result need not be
// valid; both readers only have to treat it alike.
std::string Mutate(std::string s, std::mt19937& rng) {
  const char* ins[] = {"\"", "{", "}", "server", " ", "\r", "\n", "\t", "//", "\\", "\"\"\"", "\"\"", "\0", "ping 1",
                       "SERVER", "\"server\"", "\"escapes\" \"1\"", "\"escapes\" \"0\"", "/", "rules {", "players 2 {"};
  for (int n = int(rng() % 4); n > 0 && !s.empty(); --n) {
    // The position may be one past the last byte. That is fine for an insert, while erasing and
    // overwriting need a byte there and are skipped.
    size_t at = rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0: {
        const char* p = ins[rng() % std::size(ins)];
        // The "\0" entry looks like an empty string through a const char*, so it is turned into
        // one real NUL byte here.
        s.insert(at, p[0] ? std::string(p) : std::string(1, '\0'));
        break;
      }
      case 1: if (at < s.size()) s.erase(at, 1 + rng() % 8); break;
      case 2: if (at < s.size()) s[at] = char(rng() % 256); break;
      case 3: s.insert(at, 1, char(rng() % 256)); break;
    }
  }
  return s;
}

// Strings tokens together with no regard for grammar, to reach states that a written file never
// holds, such as keys without values or blocks closed twice.
std::string RandomTokens(std::mt19937& rng) {
  // Besides keywords in several cases and quotings, the table holds numbers at the edges: the
  // least and greatest 64-bit values, one below the least, 2147483648 as one past a 32-bit int,
  // and floats too large or too small for a double.
  const char* toks[] = {"{", "}", "server", "Server", "\"server\"", "\"}\"", "\"{\"", "rules", "RULES", "players",
                        "players 03", "player 01", "player 00", "player", "\"escapes\" \"1\"", "\"escapes\" \"0\"",
                        "\"escapes\"", "\"esc\\apes\" \"1\"", "escapes 1", "\"address\"", "\"ADDRESS\"", "\"port\"",
                        "\"name\"", "\"ping00\"", "\"ping 1\"", "\"ping+3\"", "\"ping-0\"", "\"PING31\"", "\"ping32\"",
                        "\"ping5\"", "\"svping\"", "\"packetloss\"", "\"fullmax\"", "\"kvversion\"", "\"proxyaddress\"",
                        "\"svtype\"", "\"svos\"", "\"favorite\"", "\"maxplayers\"", "\"currentplayers\"", "\"id\"",
                        "\"frags\"", "\"colors\"", "\"time\"", "\"  12\"", "\"+5\"", "\"-0\"", "\"99999999999999999999\"",
                        "\"-9223372036854775808\"", "\"-9223372036854775809\"", "\"9223372036854775807\"",
                        "\"2147483648\"", "\"1e5\"", "\"0x10\"", "\"inf\"", "\"nan\"", "\"0.1234567890123456789\"",
                        "\"5.\"", "\".5\"", "\"-.5\"", "\"1.0e-400\"", "\"1e400\"", "\"\"", "\"abc\"", "\"0.000000\"",
                        "\"-0.000000\"", "\"123456789012345678.123456789012345678\"", "\"1234567890123456789\"",
                        "\"12.5x\"", "\" 7\"", "\"\t-3\"", "\"\\q\"", "\"a\\0b\"", "\"\\\\\"", "\"\\\"", "\"\"\"",
                        "\"\"\"\"", "ab\"cd\"ef", "ab\"\"\"", "a\rb", "a\r", "\r", "//c\n", "//", "/", "/x", "x//y",
                        "\"unterminated", "\"1.2.3.4:27020\"", "\"relay.example:5\"", "\"0\"", "\"1\"", "\"256\"",
                        "\"257\"", "\"-1\"", "\"3\"", "\"2\""};
  // The empty separator glues neighbours together, so that "rules" and "{" can become one word.
  const char* seps[] = {" ", "\t", "\r\n", "\n", "\r", "", "  ", "\r\n\t\t"};
  // Seven texts in eight open the outer block, since without it little of the rest would be tried
  // as records.
  std::string s = rng() % 8 ? "{" : "";
  for (int n = int(rng() % 60); n > 0; --n) {
    s += seps[rng() % std::size(seps)];
    if (rng() % 50 == 0) s += '\0';
    // Opens a server block on purpose in one step of ten; random picks alone would seldom put the
    // keyword and its brace side by side.
    if (rng() % 10 == 0) s += "server {";
    else s += toks[rng() % std::size(toks)];
  }
  if (rng() % 2) s += " }";
  return s;
}

TEST(ServerFileDiff, NewReaderReadsAsTheOld) {
  // A fixed seed gives the same sequence on each run, so a failing input comes up again.
  std::mt19937 rng(7);
  size_t records = 0;
  for (int i = 0; i < 100000; ++i) {
    Same(RandomTokens(rng), records);
    if (HasFatalFailure()) return;
  }
  for (int i = 0; i < 20000; ++i) {
    std::string f = RandomRecordFile(rng);
    // Each written file is read whole, with random edits, cut off at any length from nothing to
    // all of it, and with one byte replaced by NUL.
    Same(f, records);
    Same(Mutate(f, rng), records);
    Same(f.substr(0, rng() % (f.size() + 1)), records);
    std::string nul = f;
    // The remainder needs a file of at least one byte, even when the list was empty.
    nul[rng() % nul.size()] = '\0';
    Same(nul, records);
    if (HasFatalFailure()) return;
  }
  const char* dirs[] = {"fuzz/corpus"};
  for (const char* d : dirs) {
    const std::filesystem::path root = std::filesystem::path(KV_SOURCE_DIR_FOR_DIFF) / d;
    // This iterator throws when the folder does not exist, so the corpus has to be present.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The same bytes are read at three depths: at the top, inside the outer block and inside a
      // server block.
      Same(t, records);
      Same("{" + t, records);
      Same("{ server {" + t, records);
      if (HasFatalFailure()) return;
    }
  }
  std::printf("records compared: %zu\n", records);
}

// Holds hand-written inputs and their expected fields against the old reader, so that agreement
// between the two readers also means agreement with a known answer.
TEST(ServerFileDiff, TableHoldsForTheOldReaderToo) {
  struct Case {
    std::string file;
    std::function<void(const CServerInfo&)> check;
  };
  // Made by count because a "\0" literal would give an empty string.
  const std::string nul(1, '\0');
  auto one = [](const std::string& fields) { return "{ server { " + fields + " } }"; };
  const Case cases[] = {
      {"{ ser\"ver\" { \"address\" \"a\" } }", [](const CServerInfo& r) { EXPECT_EQ(r.address, "a"); }},
      {one("\"name\" \"\"\""), [](const CServerInfo& r) { EXPECT_EQ(r.name, "\""); }},
      {one("\"name\" ab\"\"\""), [](const CServerInfo& r) { EXPECT_EQ(r.name, "\""); }},
      {one("\"name\" ab\"c d\"\"map\" \"m\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.name, "abc d");  // the closing quote ends the word
         EXPECT_EQ(r.map, "m");
       }},
      {one("\"name\" a\rb\r\n"), [](const CServerInfo& r) { EXPECT_EQ(r.name, "ab"); }},
      {"{ // a note\n server // another\n { \"name\" \"x//y\" \"map\" m//n\n }\n}",
       [](const CServerInfo& r) {
         // Slashes start a note only where a new word would begin, not within quotes or in the
         // middle of a bare word.
         EXPECT_EQ(r.name, "x//y");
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
         // Whole numbers allow leading spaces and a plus sign and stop at the first other
         // character, so "12abc" is 12 and "x" is 0.
         EXPECT_EQ(r.port, 12);
         EXPECT_EQ(r.maxplayers, 5);
         EXPECT_EQ(r.protocol, 12);
         // The value is read as a long and then narrowed: with a 64-bit long and a 32-bit int,
         // 99999999999 becomes 1215752191.
         EXPECT_EQ(r.version, static_cast<int>(99999999999L));
         // One below the least long is held at LONG_MIN before it is narrowed.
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
         EXPECT_EQ(r.ping_history[3], 0.1234567890123456789);
         EXPECT_EQ(r.ping_history[4], 7.5);
         EXPECT_EQ(r.ping_history[5], 123456789.123456);
       }},
      {one("\"PORT\" \"7\" \"Address\" \"b\" \"PING05\" \"0.5\" \"ping 7\" \"0.25\" \"ping+1\" \"0.125\" "
           "\"ping32\" \"9\" \"unknown\" \"x\" \"name\" \"n\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.port, 7);
         EXPECT_EQ(r.address, "b");
         // The name follows "ping32", one past the last history slot, and an unknown key; reading
         // it correctly shows that both were passed over together with their values.
         EXPECT_EQ(r.name, "n");
         EXPECT_EQ(r.ping_history[5], 0.5);
         EXPECT_EQ(r.ping_history[7], 0.25);
         EXPECT_EQ(r.ping_history[1], 0.125);
       }},
      {one("\"name\" \"server\" \"map\" \"}\" \"game\" \"{\""),
       [](const CServerInfo& r) {
         // In quotes, keywords and braces are plain values and do not open or close anything.
         EXPECT_EQ(r.name, "server");
         EXPECT_EQ(r.map, "}");
         EXPECT_EQ(r.game, "{");
       }},
      {one("\"name\" \"" + std::string(5000, 'n') + "\" \"kvversion\" \"" + std::string(40, 'k') + "\""),
       [](const CServerInfo& r) {
         EXPECT_EQ(r.name, std::string(5000, 'n'));
         EXPECT_EQ(r.kvversion, std::string(kKvVersionMax, 'k'));
       }},
  };
  for (const Case& c : cases) {
    ServerFileContents got = oldreader::OldParseServerFile(c.file);
    EXPECT_EQ(got.result, ServerFileResult::Ok) << c.file;
    // For the case with a NUL byte this also shows that reading ends there, as the server behind
    // it would be a second record.
    ASSERT_EQ(got.records.size(), 1u) << c.file;
    c.check(*got.records[0]);
  }
  // A bare word where a value belongs ends the block there: it is damaged.
  EXPECT_EQ(oldreader::OldParseServerFile(one("\"name\" server")).result, ServerFileResult::BlockFailed);
}

}  // namespace
}  // namespace kv::test
