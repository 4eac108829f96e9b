/*
 * Checks the lists of online servers: how they are read from text, kept free of repeats, reordered
 * and walked. Each kind of server has its own list. The First and Next calls move a cursor, and
 * the Current calls report its entry or a default when there is none. The later tests go through
 * Load, which depends on the process-wide parameter text, search path and prompt hook, so these
 * are set and cleared around each test.
 */
#include "online/server_lists.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "content/file_system.h"
#include "content/messages.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {
namespace {

using Addr = std::vector<std::pair<std::string, int>>;

TEST(CommList, ReadsSectionsWithDefaultPorts) {
  ServerLists l;
  EXPECT_EQ(l.Read("// online servers\nLODESTAR {\tdir.example:7000 10.0.0.5 }\n"
                   "master\n{\n 10.0.0.1 10.0.0.1:27010 Host.Example host.example // twice\n}\n"
                   "ModServer { 10.0.0.9 } Secure { 10.0.0.7 }",
                   "orbcomm.lst"),
            0);
  EXPECT_EQ(l.Addresses(ServerListKind::kDirectory), (Addr{{"dir.example", 7000}, {"10.0.0.5", 6001}}));
  EXPECT_EQ(l.Addresses(ServerListKind::kMaster), (Addr{{"10.0.0.1", 27010}, {"Host.Example", 27010}}));
  EXPECT_EQ(l.Addresses(ServerListKind::kMod), (Addr{{"10.0.0.9", 27011}}));
}

TEST(CommList, ErrorsStopReadingAndKeepWhatWasRead) {
  struct Case {
    const char* text;
    // The number Read returns: 342 when no brace follows a section name, 341 for an unknown
    // section, 343 when the text ends inside one.
    int shown;
    size_t masters;
  } cases[] = {
      {"Lodestar 10.0.0.1 { }", 342, 0},
      {"Bogus { }", 341, 0},
      {"Master { 1.2.3.4", 343, 1},
      {"Master { 1.2.3.4 } Master", 342, 1},
  };
  for (const auto& c : cases) {
    ServerLists l;
    EXPECT_EQ(l.Read(c.text, "orbcomm.lst"), c.shown) << c.text;
    EXPECT_EQ(l.List(ServerListKind::kMaster).size(), c.masters) << c.text;
  }
  ServerLists l;
  l.Read("Master { 1.2.3.4", "orbcomm.lst");
  EXPECT_EQ(l.Addresses(ServerListKind::kMaster), (Addr{{"1.2.3.4", 27010}}));
}

TEST(CommList, LongHostsAreCutAndBadPortsDropped) {
  ServerLists l;
  std::string host(100, 'h');
  // The ports 0, 99999 and x are refused, so the cut host is the one entry left.
  EXPECT_EQ(l.Read("Master { " + host + ":27011 10.0.0.1:0 10.0.0.1:99999 10.0.0.1:x }", "f"), 0);
  ASSERT_EQ(l.List(ServerListKind::kMaster).size(), 1u);
  EXPECT_EQ(std::string(l.List(ServerListKind::kMaster)[0].host), std::string(63, 'h'));
}

// Takes the place of a random draw, so that the rotation has a known result.
int Three() { return 3; }

TEST(ServerLists, AddedEntriesStopAtTheCapAndRepeatsAreKeptOut) {
  ServerLists l;
  ASSERT_EQ(l.Read("master { Host.Example:27010 }", "orbcomm.lst"), 0);
  // Hosts compare in any case, but the port counts too: 27011 below makes a new entry.
  EXPECT_FALSE(l.Add(ServerListKind::kMaster, "host.EXAMPLE", 27010));
  EXPECT_TRUE(l.Add(ServerListKind::kMaster, "host.example", 27011));
  // As many as two floods of directory replies would name.
  for (int i = 0; i < 2 * 1362; ++i)
    l.Add(ServerListKind::kMaster, "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), 27010);
  // The 2724 addresses all differ, with i / 250 and i % 250 in their last two parts, so it is the
  // cap and not the check for repeats that stops them.
  EXPECT_EQ(l.List(ServerListKind::kMaster).size(), kServerListMax);
  EXPECT_TRUE(l.Add(ServerListKind::kDirectory, "10.0.0.1", 6001));  // each list has its own cap
  l.Clear();
  // This address was the first of the flood, so adding it again shows that Clear also forgets
  // which entries were known.
  EXPECT_TRUE(l.Add(ServerListKind::kMaster, "10.0.0.1", 27010));
  l.ResolveAndDeduplicate();  // the lookup is rebuilt with the lists
  EXPECT_FALSE(l.Add(ServerListKind::kMaster, "10.0.0.1", 27010));
}

TEST(ServerLists, RotationMovesLastEntriesToTheFront) {
  ServerLists l;
  l.Read("Master { 10.0.0.1 10.0.0.2 10.0.0.3 10.0.0.4 } ModServer { 10.0.0.9 }", "f");
  // A draw of 3 moves the last entry to the front three times: 4 1 2 3, then 3 4 1 2, then 2 3 4
  // 1. A list of one stays as it is.
  l.Rotate(Three);
  EXPECT_EQ(l.Addresses(ServerListKind::kMaster),
            (Addr{{"10.0.0.2", 27010}, {"10.0.0.3", 27010}, {"10.0.0.4", 27010}, {"10.0.0.1", 27010}}));
  EXPECT_EQ(l.Addresses(ServerListKind::kMod), (Addr{{"10.0.0.9", 27011}}));
}

TEST(ServerLists, ResolveKeepsTheLastOfRepeatedEntries) {
  ServerLists l;
  l.Add(ServerListKind::kMaster, "127.0.0.1", 27010);
  l.Add(ServerListKind::kMaster, "10.0.0.2", 27010);
  l.Add(ServerListKind::kMaster, "localhost", 27010);
  l.ResolveAndDeduplicate();
  EXPECT_EQ(l.Addresses(ServerListKind::kMaster),
            (Addr{{"10.0.0.2", 27010}, {"127.0.0.1", 27010}}));
}

TEST(ServerLists, ReorderPutsFailedDirectoryServersLast) {
  ServerLists l;
  l.Read("Lodestar { 10.0.0.1 10.0.0.2 10.0.0.3 }", "f");
  l.FirstDirectoryServer();
  std::string host;
  int port = 0;
  // This makes the first server current, and MarkCurrent then marks it as failed. Reordering moves
  // it last, keeps the order of the others and resets the marks.
  ASSERT_TRUE(l.NextDirectoryServer(&host, &port));
  l.MarkCurrent(true);
  l.ReorderDirectoryServers();
  EXPECT_EQ(l.Addresses(ServerListKind::kDirectory),
            (Addr{{"10.0.0.2", 6001}, {"10.0.0.3", 6001}, {"10.0.0.1", 6001}}));
  for (const auto& e : l.List(ServerListKind::kDirectory)) EXPECT_EQ(e.failed, 0);
}

TEST(ServerLists, CursorsWalkAndFallBackToTheDefaultMaster) {
  ServerLists l;
  EXPECT_EQ(l.CurrentMasterHost(), kDefaultMasterHost);
  EXPECT_EQ(l.CurrentModServerPort(), 27011);
  l.Read("Master { 10.0.0.1:1 10.0.0.2:2 }", "f");
  l.FirstMaster();
  std::string host;
  int port = 0;
  EXPECT_TRUE(l.NextMaster(&host, &port));
  EXPECT_EQ(l.CurrentMasterHost(), "10.0.0.1");
  EXPECT_TRUE(l.NextMaster(&host, &port));
  EXPECT_EQ(port, 2);
  EXPECT_FALSE(l.NextMaster(&host, &port));
  // Past the end the cursor stays there until FirstMaster takes it back.
  EXPECT_FALSE(l.NextMaster(&host, &port));
  l.FirstMaster();
  EXPECT_TRUE(l.NextMaster(&host, &port));
  EXPECT_EQ(port, 1);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(CommList, FileNameFollowsTheSwitches) {
  // The parameter text is global, so it is saved here and put back for the tests that follow.
  std::string saved = ParamText();
  struct Case {
    const char* params;
    const char* file;
  } cases[] = {{"korvane", "orbcomm.lst"},
               {"korvane -vellum", "vellumcomm.lst"},
               {"korvane -vellum -comm test.lst -dev", "test.lst"}};
  for (const auto& c : cases) {
    SetParamText(c.params);
    // In the last case -comm decides the name although -vellum is given too.
    EXPECT_EQ(CommListFileName(), c.file) << c.params;
  }
  SetParamText(saved);
}

// Load reads the comm list through content access from a throw-away base
// directory; any message it shows is caught.
class CommListLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() / ("kv_comm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(base_ / "tessaly");
    ::setenv("KORVANE_CONFIG_DIR", base_.c_str(), 1);
    saved_params_ = ParamText();
    ShutdownSearchPath();
    Launcher().base_dir = base_.string();
    Launcher().game_dir = kBaseGameDir;
    AddGameDirectory(true, base_.string(), kBaseGameDir);
    // Answers each prompt with OK, so that no test waits for a person, and keeps the text for the
    // checks.
    SetPromptHook([this](int, const std::string& text) {
      prompts_.push_back(text);
      return static_cast<int>(kPromptOk);
    });
  }
  void TearDown() override {
    // The hook captures this fixture and must not outlive it.
    SetPromptHook(nullptr);
    SetParamText(saved_params_);
    ShutdownSearchPath();
    std::filesystem::remove_all(base_);
  }
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(base_ / "tessaly" / name, std::ios::binary) << text;
  }

  std::filesystem::path base_;
  std::string saved_params_;
  std::vector<std::string> prompts_;
};

TEST_F(CommListLoad, MissingFileLeavesEveryListEmptyQuietly) {
  SetParamText("korvane");
  ServerLists l;
  // Load has to empty the lists even when there is nothing to read, or this entry would survive.
  l.Add(ServerListKind::kMaster, "10.0.0.1", 1);
  l.Load();
  for (auto kind : {ServerListKind::kDirectory, ServerListKind::kMaster, ServerListKind::kMod})
    EXPECT_TRUE(l.List(kind).empty());
  EXPECT_TRUE(prompts_.empty());
}

TEST_F(CommListLoad, NamedFileIsReadAndUseFirstMasterKeepsItsOrder) {
  std::string masters;
  for (int i = 1; i <= 8; ++i) masters += " 10.0.0." + std::to_string(i);
  Put("test.lst", "Master {" + masters + " }\nLodestar { 10.0.1.1 10.0.1.2 }");
  // This default file would give another master if -comm were ignored.
  Put("orbcomm.lst", "Master { 10.9.9.9 }");
  SetParamText("korvane -comm test.lst -usefirstmaster");
  std::srand(1);  // a seed whose draws would rotate both lists
  ServerLists l;
  l.Load();
  ASSERT_EQ(l.List(ServerListKind::kMaster).size(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::string(l.List(ServerListKind::kMaster)[static_cast<size_t>(i)].host),
              "10.0.0." + std::to_string(i + 1));
  EXPECT_EQ(l.Addresses(ServerListKind::kDirectory), (Addr{{"10.0.1.1", 6001}, {"10.0.1.2", 6001}}));
  EXPECT_TRUE(prompts_.empty());
}

TEST_F(CommListLoad, AbsolutePathIsReadOutsideTheSearchPath) {
  // The file is not in tessaly, the game directory given to the search path, so its full path is
  // what finds it.
  const std::filesystem::path outside = base_ / "elsewhere.lst";
  std::ofstream(outside, std::ios::binary) << "Master { 10.0.2.1:27999 }";
  SetParamText("korvane -comm " + outside.string());
  ServerLists l;
  l.Load();
  EXPECT_EQ(l.Addresses(ServerListKind::kMaster), (Addr{{"10.0.2.1", 27999}}));
  EXPECT_TRUE(prompts_.empty());
}

}  // namespace
}  // namespace kv
