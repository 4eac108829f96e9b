// korvane-mods against an in-process test network with the demo catalogue
// and real HTTP and FTP servers.
#include "mods_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mod_files.h"
#include "mods_fixture.h"
#include "test_network.h"

namespace kv {
namespace {

// Runs the tool in-process and checks its exit code, both output streams and the files it leaves.
// The file servers and the catalogue are static and shared by the suite, while each test gets its
// own network, so its counters start fresh. The tool works on the folder "game" inside the
// temporary folder, beside the launcher folder set up by the base fixture.
class ModsToolTest : public test::ModsTest {
 protected:
  void SetUp() override {
    // The base goes first, because the text table copied into "game" below is read from the file
    // it writes.
    test::ModsTest::SetUp();
    ASSERT_NE(servers_, nullptr);
    TestNetworkSpec plan;
    plan.mod_server.enabled = true;
    plan.mod_server.catalogue = *catalogue_;
    TestGameServerSpec s;
    s.dir = "hammerfall";
    s.players.resize(3);
    // The same server twice, with 3 players each: the list must show 2 servers and 6 players for
    // this mod.
    plan.servers = {s, s};
    net_ = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net_->Start());
    Put("game/tessaly/liblist.gam", "game \"Korvane\"\ngamedll \"dlls/mp.so\"\n");
    Put("game/opl/liblist.gam", "game \"Outpost Legion\"\ngamedll \"dlls/mp.so\"\n");
    Put("game/tessaly/gfx/shell/strings.lst", dir.Read("tessaly/gfx/shell/strings.lst"));
    // Written from the started network. Run() passes this path on each call, so a test can replace
    // the file to change what the tool talks to.
    Put("comm.lst", net_->CommListText());
  }

  // Both streams are emptied first, so out and err hold the text of the latest call alone.
  int Run(std::vector<std::string> args) {
    out.str({});
    err.str({});
    std::vector<std::string> full = {"korvane-mods", "--dir", (dir.path() / "game").string(), "--comm",
                                     (dir.path() / "comm.lst").string()};
    full.insert(full.end(), args.begin(), args.end());
    // Built after the last insert into full: growing that vector could move its strings and leave
    // these pointers dangling.
    std::vector<const char*> argv;
    for (const auto& a : full) argv.push_back(a.c_str());
    return RunModsTool(static_cast<int>(argv.size()), argv.data(), out, err);
  }

  // The HTTP and FTP servers and the demo files serve the whole suite.
  static void SetUpTestSuite() {
    // A writable array, since mkdtemp puts the chosen name in place of the X's.
    char tmpl[] = "/tmp/kvmoddemo.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    files_root_ = new std::string(tmpl);
    servers_ = new ModFileServers;
    ASSERT_TRUE(servers_->Start(*files_root_)) << servers_->Error();
    // The catalogue is made with the servers' ports, so they are started first and the files are
    // written into their folder afterwards.
    catalogue_ = new ModCatalogue(WriteDemoMods(*files_root_, servers_->HttpPort(), servers_->FtpPort()));
  }
  static void TearDownTestSuite() {
    // The servers go before the folder they serve. The pointers are then set to null, so a
    // repeated run of the suite in one process does not start with stale ones.
    delete servers_;
    delete catalogue_;
    std::error_code ec;
    if (files_root_) std::filesystem::remove_all(*files_root_, ec);
    delete files_root_;
    servers_ = nullptr;
    catalogue_ = nullptr;
    files_root_ = nullptr;
  }

  static std::string* files_root_;
  static ModFileServers* servers_;
  static ModCatalogue* catalogue_;
  std::unique_ptr<TestNetwork> net_;
  std::ostringstream out, err;
};

std::string* ModsToolTest::files_root_ = nullptr;
ModFileServers* ModsToolTest::servers_ = nullptr;
ModCatalogue* ModsToolTest::catalogue_ = nullptr;

TEST_F(ModsToolTest, ListsInstallsAndShowsInstalledMods) {
  ASSERT_EQ(Run({"list"}), kModsOk) << err.str();
  EXPECT_NE(out.str().find("Hammerfall"), std::string::npos);
  EXPECT_NE(out.str().find("Crater Run"), std::string::npos);
  ASSERT_EQ(Run({"list", "--json"}), kModsOk) << err.str();
  EXPECT_NE(out.str().find("\"gamedir\": \"hammerfall\""), std::string::npos);
  EXPECT_NE(out.str().find("\"servers\": \"2\", \"players\": \"6\""), std::string::npos) << out.str();

  ASSERT_EQ(Run({"install", "hammerfall"}), kModsOk) << err.str();
  EXPECT_TRUE(Exists("game/hammerfall/maps/forge.bsp"));
  // The capital R still finds the folder "ridgeline".
  ASSERT_EQ(Run({"install", "Ridgeline"}), kModsOk) << err.str();
  EXPECT_TRUE(Exists("game/ridgeline/models/player/scout/scout.mdl"));
  // One report for each of the two installs above; the network belongs to this test, so nothing
  // else is counted.
  EXPECT_EQ(net_->DownloadReportsReceived(), 2);
  ASSERT_EQ(Run({"installed", "--json"}), kModsOk);
  EXPECT_NE(out.str().find("\"gamedir\": \"HAMMERFALL\""), std::string::npos);
  EXPECT_NE(out.str().find("\"gamedir\": \"RIDGELINE\""), std::string::npos);
  // Installed and current: asked, and left alone without --force.
  EXPECT_EQ(Run({"install", "ridgeline"}), kModsOk);
  // The exit code is still kModsOk, so this hint is how the user learns that nothing was
  // installed.
  EXPECT_NE(err.str().find("--force"), std::string::npos);
  EXPECT_EQ(Run({"install", "ridgeline", "--force"}), kModsOk) << err.str();
}

TEST_F(ModsToolTest, GameNamesInEitherEncodingPrintAsTheirCharacters) {
  // A UTF-8 liblist.gam, a Latin-1 one, and a name longer than its cell.
  const std::string kDll = "gamedll \"dlls/mp.so\"\n";
  // The literal is split before the "e", which would otherwise be read as a further hex digit of
  // \x9f.
  Put("game/gruss/liblist.gam", "game \"Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac\"\n" + kDll);
  // A lone \xe9 before the quote is not valid UTF-8, so the name has to be taken as Latin-1.
  Put("game/cafe/liblist.gam", "game \"Caf\xe9\"\n" + kDll);
  Put("game/wide/liblist.gam", "game \"" + std::string(23, 'w') + "\xc3\xbc\xc3\xbc\"\n" + kDll);
  ASSERT_EQ(Run({"installed", "--json"}), kModsOk) << err.str();
  EXPECT_NE(out.str().find("\"game\": \"Gr\\u00fc\\u00dfe \\u6771\\u4eac\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"game\": \"Caf\\u00e9\""), std::string::npos) << out.str();
  ASSERT_EQ(Run({"installed"}), kModsOk) << err.str();
  // The name cell is 24 columns wide: 4 characters and 20 blanks, then one blank before the next
  // cell. Counting the 5 bytes would give 19.
  EXPECT_NE(out.str().find("Caf\xc3\xa9" + std::string(20, ' ') + " CAFE"), std::string::npos) << out.str();
  // 23 w's and two accented letters make 25 columns, so the last letter is dropped whole and not
  // cut between its two bytes.
  EXPECT_NE(out.str().find(std::string(23, 'w') + "\xc3\xbc WIDE"), std::string::npos) << out.str();
  // The two East Asian characters take two columns each: 6 + 4 + 14 = 24.
  EXPECT_NE(out.str().find("Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac" + std::string(14, ' ') + " GRUSS"),
            std::string::npos) << out.str();
}

TEST_F(ModsToolTest, RemoveDeletesOnlyAnInstalledModsFolder) {
  Put("game/forge/liblist.gam", "game Forge\ngamedll x\n");
  Put("game/forge/maps/a.bsp", "a");
  // A folder without liblist.gam is no mod, so it is refused although it exists.
  Put("game/media/x.wav", "");
  struct Case {
    const char* name;
    int rc;
  } refused[] = {{"opl", kModsRefused},     {"OPL", kModsRefused},   {"Outpost Legion", kModsRefused},
                 {"tessaly", kModsRefused}, {"Korvane", kModsRefused}, {"media", kModsRefused},
                 {"nosuchmod", kModsUnknown}, {"../opl", kModsUnknown}};
  for (const auto& c : refused) {
    EXPECT_EQ(Run({"remove", c.name}), c.rc) << c.name;
    EXPECT_FALSE(err.str().empty()) << c.name;
  }
  EXPECT_TRUE(Exists("game/opl/liblist.gam"));
  EXPECT_TRUE(Exists("game/tessaly/liblist.gam"));
  EXPECT_TRUE(Exists("game/media/x.wav"));
  EXPECT_EQ(Run({"remove", "Forge"}), kModsOk) << err.str();
  EXPECT_FALSE(Exists("game/forge"));
  EXPECT_NE(out.str().find("Forge"), std::string::npos);
  // The folder is gone after the removal above, so the same mod is now unknown.
  EXPECT_EQ(Run({"remove", "forge"}), kModsUnknown);
  EXPECT_EQ(Run({"remove"}), kModsUsage);
}

TEST_F(ModsToolTest, ExitCodesTellFailures) {
  EXPECT_EQ(Run({"install", "craterrun"}), kModsInstallFailed);  // no download address
  EXPECT_EQ(Run({"install", "nosuchmod"}), kModsUnknown);
  EXPECT_EQ(Run({"frobnicate"}), kModsUsage);
  EXPECT_EQ(Run({"install"}), kModsUsage);
  EXPECT_EQ(Run({"--help"}), kModsOk);
  // Replaces the list with a loopback address where no master server of this test listens, so the
  // next run has nobody to get a catalogue from.
  Put("comm.lst", "Master\n{\n  127.0.0.1:9\n}\n");
  EXPECT_EQ(Run({"list"}), kModsNoCatalogue);
  EXPECT_NE(err.str().find("Unable to communicate with custom game master server(s)"), std::string::npos);
}

}  // namespace
}  // namespace kv
