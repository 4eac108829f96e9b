// Installing mods from real HTTP and FTP servers on 127.0.0.1 (Python's
// http.server and pyftpdlib, started once for the suite).
#include "mods/mod_install.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mod_files.h"
#include "mods/mod_paths.h"
#include "mods_fixture.h"
#include "online/server_lists.h"
#include "test_network.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Failure = ModDownload::Failure;

std::string Bytes(size_t n, char c) { return std::string(n, c); }

// Runs InstallMod against real file servers shared by the suite, with a new game folder, network
// and server list for each test. Mod or Update builds the record, Install drives the download step
// by step, and the messages land in statuses or prompts for the test to compare.
class ModInstallTest : public test::ModsTest {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/kvmodfiles.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    files_root_ = new std::string(tmpl);
    const std::string& r = *files_root_;
    const std::string lib = ModLiblist("Hammer", "2");
    ASSERT_TRUE(WriteZip(r + "/good.zip", {{"liblist.gam", lib}, {"maps/", "", ZipEntrySpec::kDir},
                                           {"maps/forge.bsp", Bytes(300000, 'f')}, {"readme.txt", "hi"}}));
    // The 4 MiB map makes the archive large enough for the cancel tests to stop it during the
    // transfer and during unpacking.
    ASSERT_TRUE(WriteZip(r + "/big.zip", {{"liblist.gam", lib}, {"maps/big.bsp", Bytes(4 << 20, 'g')}}, true));
    // The upper-case name checks that the archive is recognised whatever the case of its
    // extension.
    ASSERT_TRUE(WriteZip(r + "/GOOD2.ZIP", {{"liblist.gam", lib}, {"maps/new.bsp", "new"}}));
    ASSERT_TRUE(WriteZip(r + "/short.zip", {{"liblist.gam", lib}, {"maps/a.bsp", Bytes(50000, 'a')}}));
    // Besides a proper liblist.gam, this archive has a path that climbs out of the folder, an
    // absolute path and a symbolic link. Installing it must fail as a whole, not just skip those
    // entries.
    ASSERT_TRUE(WriteZip(r + "/hostile.zip", {{"liblist.gam", lib},
                                              {"../escaped.txt", "x"},
                                              {"/tmp/kv_absolute_entry.txt", "x"},
                                              {"link", "/etc/passwd", ZipEntrySpec::kSymlink}}));
    // maps/zz is a file here but a folder in the installed mod of the update test. The forty maps
    // beside it are files the update would replace, so a half-done commit would show in them.
    std::vector<ZipEntrySpec> conflict = {{"liblist.gam", ModLiblist("Hammer", "2")}, {"maps/zz", "now a file"}};
    for (int i = 0; i < 40; ++i) conflict.push_back({"maps/m" + std::to_string(i) + ".bsp", "new"});
    ASSERT_TRUE(WriteZip(r + "/conflict.zip", conflict));
    fs::create_directories(r + "/nohead");
    ASSERT_TRUE(WriteZip(r + "/nohead/good.zip", {{"liblist.gam", lib}, {"maps/forge.bsp", "nohead"}}));
    ASSERT_TRUE(WriteZip(r + "/getmod", {{"liblist.gam", lib}, {"maps/forge.bsp", "redirected"}}));
    ASSERT_TRUE(WriteZip(r + "/topfolder.zip", {{"mymod/liblist.gam", lib}, {"mymod/maps/forge.bsp", "top"}}));
    ASSERT_TRUE(WriteZip(r + "/nolib.zip", {{"maps/a.bsp", "a"}}));
    const std::string payload = Bytes(20000, 'P');
    ASSERT_TRUE(WriteZip(r + "/crc.zip", {{"liblist.gam", lib}, {"maps/a.bsp", payload}}, true));
    {
      std::fstream f(r + "/crc.zip", std::ios::in | std::ios::out | std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(f)), {});
      // Changes one byte inside the payload and leaves the sizes alone, so the checksum is what no
      // longer fits. The find works because the payload stands uncompressed in the archive. The
      // seek is also needed between reading from and writing to the same stream.
      f.seekp(static_cast<std::streamoff>(bytes.find(payload) + 10));
      f.put('X');
    }
    // These folders are served over FTP as they stand: a full tree with a hidden file, a folder
    // whose maps sit in a zip, one with an empty liblist.gam and one with none. setup.exe is there
    // for the installer tests.
    ASSERT_TRUE(WriteFileTree(r, {{"setup.exe", "MZ not for this system"},
                                  {"tree/liblist.gam", ModLiblist("Tree", "1")},
                                  {"tree/maps/a.bsp", Bytes(70000, 'b')},
                                  {"tree/models/x.mdl", "model"},
                                  {"tree/.hidden", "skipped"},
                                  {"zipped/liblist.gam", ModLiblist("Zipped", "1")},
                                  {"nothing/liblist.gam", ""},
                                  {"nolist/readme.txt", "no description"}}));
    ASSERT_TRUE(WriteZip(r + "/zipped/zipped.zip", {{"maps/inner.bsp", "inner"}}));
    servers_ = new ModFileServers;
    // short.zip is a sound archive on disk; naming it here makes the server deliver it incomplete,
    // which the failure test expects as kShort.
    ASSERT_TRUE(servers_->Start(r, 0, 0, {"short.zip"})) << servers_->Error();
  }
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
    std::error_code ec;
    if (files_root_) fs::remove_all(*files_root_, ec);
    delete files_root_;
    files_root_ = nullptr;
  }

  void SetUp() override {
    test::ModsTest::SetUp();
    ASSERT_NE(servers_, nullptr);
    TestNetworkSpec plan;
    plan.mod_server.enabled = true;
    net_ = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net_->Start());
    ASSERT_EQ(lists_.Read(net_->CommListText(), "test"), 0);
  }
  void TearDown() override {
    FreeModRecord(mod_);
    test::ModsTest::TearDown();
  }

  std::string Http(const std::string& file) const {
    return "http://127.0.0.1:" + std::to_string(servers_->HttpPort()) + "/" + file;
  }
  std::string Ftp(const std::string& dir) const { return "127.0.0.1:" + std::to_string(servers_->FtpPort()) + "/" + dir; }

  ModRecord* Mod(const std::string& gamedir, const std::string& url) {
    // The fixture owns a single record and frees the previous one here, so a pointer from an
    // earlier call to Mod or Update must not be used again.
    FreeModRecord(mod_);
    mod_ = NewModRecord();
    ModSet(mod_, "game", "Test " + gamedir);
    ModSet(mod_, "gamedir", gamedir);
    ModSet(mod_, "url_dl", url);
    // This number is what the mod server should receive as the download report after a successful
    // install.
    ModSet(mod_, "*uniqueid", "555");
    return mod_;
  }

  // The catalogue's record of a newer version of an installed mod.
  ModRecord* Update(const std::string& gamedir, const std::string& url) {
    ModRecord* m = Mod(gamedir, url);
    ModSet(m, "installed", "1");
    // Together with "installed" this marks an update, which goes ahead without a question. With
    // "installed" alone, InstallMod asks first.
    ModSet(m, "newversion", "1");
    return m;
  }

  ModInstallReport Install(ModRecord* mod, std::function<bool(ModDownload&)> step = nullptr) {
    ModInstallHooks hooks;
    hooks.linger = false;
    // Status lines and prompts are kept apart, so a test can tell where a failure was shown.
    hooks.download.status = [this](const std::string& s) { statuses.push_back(s); };
    hooks.download.message = [this](const std::string& s) { prompts.push_back(s); };
    hooks.run = [step](ModDownload& d) {
      // The limit of 3000 ticks ends a download that hangs. The step runs after a tick that left
      // work to do; when it returns false, the loop is abandoned with the download unfinished.
      for (int i = 0; i < 3000 && d.Tick(10); ++i) {
        if (step && !step(d)) return;
      }
    };
    return InstallMod(mod, lists_, Base(), hooks);
  }

  // Nothing of a failed install may be left: no mod folder, no staging folder.
  void ExpectNothingLeft(const std::string& gamedir) {
    EXPECT_EQ(Extras(), std::vector<std::string>{}) << gamedir;
    EXPECT_EQ(FindMod(ModRegistryHead(), gamedir), nullptr);
    // A failed install must not have switched games either: the edition is still the current mod.
    EXPECT_EQ(ModValue(CurrentMod(), "gamedir"), "OPL");
  }

  static ModFileServers* servers_;
  static std::string* files_root_;
  std::unique_ptr<TestNetwork> net_;
  ServerLists lists_;
  ModRecord* mod_ = nullptr;
  std::vector<std::string> statuses;
};

ModFileServers* ModInstallTest::servers_ = nullptr;
std::string* ModInstallTest::files_root_ = nullptr;

TEST_F(ModInstallTest, ZipOverHttpInstallsRegistersReportsAndActivates) {
  ModInstallReport r = Install(Mod("Hammer", Http("good.zip")));
  ASSERT_EQ(r.result, ModInstallResult::kInstalled) << r.text;
  // The record says "Hammer", but the folder is made in lower case.
  EXPECT_EQ(r.disk_name, "hammer");
  EXPECT_EQ(dir.Read("hammer/maps/forge.bsp").size(), 300000u);
  EXPECT_EQ(Extras(), std::vector<std::string>{"hammer"});  // the archive and the staging folder are gone
  const ModRecord* reg = FindMod(ModRegistryHead(), "hammer");
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(ModValue(reg, "installed"), "1");
  EXPECT_EQ(CurrentMod(), reg);
  EXPECT_NE(ParamText().find("-game hammer"), std::string::npos);
  EXPECT_TRUE(r.reported);
  // The report may arrive after InstallMod has returned, so this waits for it, up to 100 times 10
  // ms, or about one second.
  for (int i = 0; i < 100 && net_->DownloadReportsReceived() == 0; ++i) usleep(10000);
  EXPECT_EQ(net_->LastDownloadReport(), 555);
  EXPECT_TRUE(prompts.empty());
  // The mod is found again at the next start.
  EXPECT_GE(LoadModRegistry(Base()), 3);
  // At least three mods are expected from the reload: the base game, the edition and hammer. The
  // lookup ignores case, so "HAMMER" finds the lower-case folder.
  EXPECT_NE(FindMod(ModRegistryHead(), "HAMMER"), nullptr);
}

TEST_F(ModInstallTest, HttpServersAreReadAsTheyAnswer) {
  struct Case {
    std::string url, expect;
  } cases[] = {
      {Http("nohead/good.zip"), "nohead"},  // HEAD refused, GET served
      {Http("redirect/getmod"), "redirected"},  // a zip without the name of one
      {Http("topfolder.zip"), "top"},  // the mod in one top folder
  };
  for (const auto& c : cases) {
    ModInstallReport r = Install(Mod("hammer", c.url));
    ASSERT_EQ(r.result, ModInstallResult::kInstalled) << c.url << ": " << r.text;
    EXPECT_EQ(dir.Read("hammer/maps/forge.bsp"), c.expect) << c.url;
    EXPECT_TRUE(Exists("hammer/liblist.gam")) << c.url;
    EXPECT_EQ(Extras(), std::vector<std::string>{"hammer"}) << c.url;
    // The next case needs a game folder without hammer. The edition is made current before the
    // reload, so that the active mod is not one whose files have just been deleted.
    fs::remove_all(dir.path() / "hammer");
    ActivateMod(FindMod(ModRegistryHead(), "opl"));
    LoadModRegistry(Base());
  }
}

TEST_F(ModInstallTest, AnInstallerIsRefusedBeforeItIsDownloaded) {
  ModInstallReport r = Install(Mod("hammer", Http("setup.exe")));
  EXPECT_EQ(r.failure, Failure::kInstaller);
  EXPECT_TRUE(statuses.empty());  // not even connected
  ExpectNothingLeft("hammer");
}

TEST_F(ModInstallTest, StagingFoldersOfAKilledDownloadGoAtTheNextStart) {
  // A child that has exited and been waited for gives a process number that no longer runs.
  // Without waitpid it would linger as a zombie and could still pass for a live owner. _exit keeps
  // the child from running the test program's exit handlers.
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  Put(".kvdl-hammer-dead01/owner", std::to_string(child) + "\n");
  Put(".kvdl-hammer-dead01/tree/maps/a.bsp", "half");
  Put(".kvdl-ridge-noowner/tree/x", "half");
  Put(".kvdl-live-abcdef/owner", std::to_string(getppid()) + "\n");
  // Two folders go: the one whose owner has ended and the one that has no owner file. The third
  // names the parent of this test, which is still running, so its download may still be in use.
  EXPECT_EQ(RemoveStaleModStaging(Base()), 2);
  EXPECT_EQ(Extras(), std::vector<std::string>{".kvdl-live-abcdef"});
}

TEST_F(ModInstallTest, FtpTreeIsWrittenWithItsFolders) {
  ModInstallReport r = Install(Mod("tree", Ftp("tree")));
  ASSERT_EQ(r.result, ModInstallResult::kInstalled) << r.text;
  EXPECT_EQ(dir.Read("tree/maps/a.bsp").size(), 70000u);
  EXPECT_EQ(dir.Read("tree/models/x.mdl"), "model");
  EXPECT_FALSE(Exists("tree/.hidden"));
  EXPECT_EQ(Extras(), std::vector<std::string>{"tree"});
  EXPECT_NE(ParamText().find("-game tree"), std::string::npos);
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(statuses[0], FormatText(519, {Ftp("tree")}));
  EXPECT_EQ(statuses[1], FormatText(520, {}));
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), FormatText(521, {"Test tree", Ftp("tree")})), statuses.end());
}

TEST_F(ModInstallTest, FtpTreeWithTheModsZipUnpacksIt) {
  ModInstallReport r = Install(Mod("zipped", "ftp://" + Ftp("zipped")));
  ASSERT_EQ(r.result, ModInstallResult::kInstalled) << r.text;
  // The map exists nowhere but inside zipped.zip, so finding it proves that the archive was
  // unpacked after the FTP transfer.
  EXPECT_EQ(dir.Read("zipped/maps/inner.bsp"), "inner");
}

TEST_F(ModInstallTest, UpdateKeepsThePlayersFiles) {
  Put("hammer/liblist.gam", ModLiblist("Hammer", "1"));
  Put("hammer/config.cfg", "name Vex\n");
  LoadModRegistry(Base());
  // The record's "HAMMER" must update the existing folder hammer and not create a second one. The
  // archive has no config.cfg, so the player's copy must survive the merge.
  ModInstallReport r = Install(Update("HAMMER", Http("GOOD2.ZIP")));
  ASSERT_EQ(r.result, ModInstallResult::kInstalled) << r.text;
  EXPECT_EQ(dir.Read("hammer/config.cfg"), "name Vex\n");
  EXPECT_EQ(dir.Read("hammer/maps/new.bsp"), "new");
  EXPECT_EQ(Extras(), std::vector<std::string>{"hammer"});
}

TEST_F(ModInstallTest, AnInstalledModAsksFirst) {
  Put("hammer/liblist.gam", ModLiblist("Hammer", "2"));
  LoadModRegistry(Base());
  ModRecord* m = Mod("hammer", Http("good.zip"));
  ModSet(m, "installed", "1");
  ModInstallHooks hooks;
  std::string asked;
  hooks.confirm = [&](const std::string& q) {
    asked = q;
    return false;
  };
  // Refusing the question has to end the install before the download loop is entered; reaching
  // this hook fails the test.
  hooks.run = [](ModDownload&) { FAIL() << "no download after no"; };
  EXPECT_EQ(InstallMod(m, lists_, Base(), hooks).result, ModInstallResult::kStopped);
  EXPECT_EQ(asked, FormatText(545, {"Test hammer"}));
}

TEST_F(ModInstallTest, CancelLeavesNothing) {
  bool cancelled = false;
  int steps = 0;
  ModInstallReport r = Install(Mod("hammer", Http("big.zip")), [&](ModDownload& d) {
    // Mid-transfer when the loopback is slow enough to show it, else at the second step.
    if (d.received() > 0 || ++steps == 2) {
      d.Cancel();
      cancelled = true;
    }
    // Carries on after Cancel so that the following ticks can wind the download down and
    // InstallMod can report kCancelled.
    return true;
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(r.result, ModInstallResult::kCancelled);
  EXPECT_TRUE(prompts.empty());
  ExpectNothingLeft("hammer");
}

TEST_F(ModInstallTest, FailuresSayWhyAndLeaveNoMod) {
  // A port nothing listens on.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at zero, so bind picks a free one and getsockname tells which. Once the
  // socket is closed, a connection to that port is refused, which gives a dependable network
  // failure.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  const int closed_port = ntohs(a.sin_port);
  ::close(s);

  struct Case {
    std::string url;
    Failure failure;
    bool prompt;  // shown in a prompt (else on the status line)
  } cases[] = {
      {Http("short.zip"), Failure::kShort, true},
      {Http("missing.zip"), Failure::kNoMod, false},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/good.zip", Failure::kInternet, true},
      {"127.0.0.1:" + std::to_string(closed_port) + "/tree", Failure::kInternet, true},
      {Http("crc.zip"), Failure::kUnzip, true},
      {Http("hostile.zip"), Failure::kUnzip, true},
      {Http("nolib.zip"), Failure::kNoMod, true},
      {Http("setup.exe"), Failure::kInstaller, true},
      {Ftp("nolist"), Failure::kNoMod, false},
      {Ftp("missing"), Failure::kNoMod, false},
      {Ftp("nothing"), Failure::kNothing, false},
  };
  // The cases share one folder name, so anything a failure left behind would show in its own check
  // and could also disturb the next case.
  for (const auto& c : cases) {
    prompts.clear();
    statuses.clear();
    ModInstallReport r = Install(Mod("hammer", c.url));
    EXPECT_EQ(r.result, ModInstallResult::kFailed) << c.url;
    EXPECT_EQ(r.failure, c.failure) << c.url << ": " << r.text;
    EXPECT_FALSE(r.text.empty()) << c.url;
    if (c.prompt) {
      // Exactly one prompt is expected, with the same text as the report, so a reason is neither
      // repeated nor worded in two ways.
      EXPECT_EQ(prompts, std::vector<std::string>{r.text}) << c.url;
    } else {
      EXPECT_FALSE(statuses.empty()) << c.url;
    }
    ExpectNothingLeft("hammer");
  }
  // The names from hostile.zip that point outside the mod folder must not have been written, not
  // even before the install failed.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/tmp/kv_absolute_entry.txt"));
  // Downloads are reported for finished installs, so eleven failures must leave the count at zero.
  EXPECT_EQ(net_->DownloadReportsReceived(), 0);
}

TEST_F(ModInstallTest, UnusableGameDirectoriesAreRefused) {
  Put("media/x.wav", "");
  // kBadDir is for names that cannot serve as a mod folder: a path that climbs up, an absolute
  // path, or a leading dash that would read as an option. kReservedDir is for names already taken
  // by the game, compared without regard to case, so "TESSALY" fares like "tessaly".
  struct Case {
    const char* gamedir;
    Failure failure;
  } cases[] = {{"../tessaly", Failure::kBadDir}, {"/tmp/x", Failure::kBadDir}, {"tessaly", Failure::kReservedDir},
               {"TESSALY", Failure::kReservedDir}, {"media", Failure::kReservedDir}, {"-game", Failure::kBadDir},
               {"opl", Failure::kReservedDir}, {"OPL", Failure::kReservedDir}};
  for (const auto& c : cases) {
    prompts.clear();
    ModInstallReport r = Install(Mod(c.gamedir, Http("good.zip")));
    EXPECT_EQ(r.failure, c.failure) << c.gamedir;
    EXPECT_EQ(prompts, std::vector<std::string>{r.text}) << c.gamedir;
  }
  EXPECT_EQ(Extras(), std::vector<std::string>{"media"});
  // Both descriptions are compared in full, because good.zip has a liblist.gam that would have
  // replaced them.
  EXPECT_EQ(dir.Read("tessaly/liblist.gam"), "game \"Korvane\"\ngamedll \"dlls/mp.so\"\n");
  EXPECT_EQ(dir.Read("opl/liblist.gam"), "game \"Outpost Legion\"\ngamedir \"opl\"\ngamedll \"dlls/mp.so\"\nversion 1\n");
}

TEST_F(ModInstallTest, AFailedUpdateLeavesTheInstalledModWhole) {
  // The update turns the folder maps/zz, where the player keeps a file, into a file.
  Put("hammer/liblist.gam", ModLiblist("Hammer", "1"));
  for (int i = 0; i < 40; ++i) Put("hammer/maps/m" + std::to_string(i) + ".bsp", "old");
  Put("hammer/maps/zz/keep.cfg", "mine");
  LoadModRegistry(Base());
  ModInstallReport r = Install(Update("hammer", Http("conflict.zip")));
  // The archive unpacks without trouble; the failure comes when the files are put in place, since
  // a file cannot take the place of a folder that still holds keep.cfg.
  EXPECT_EQ(r.failure, Failure::kCommit) << r.text;
  EXPECT_EQ(prompts, std::vector<std::string>{r.text});
  EXPECT_EQ(dir.Read("hammer/liblist.gam"), ModLiblist("Hammer", "1"));
  // Any map already replaced when the clash was met must be back to "old", so the mod is never a
  // mix of two versions.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(dir.Read("hammer/maps/m" + std::to_string(i) + ".bsp"), "old") << i;
  EXPECT_EQ(dir.Read("hammer/maps/zz/keep.cfg"), "mine");
  EXPECT_EQ(Extras(), std::vector<std::string>{"hammer"});
}

TEST_F(ModInstallTest, CancelMidUnpackLeavesNothing) {
  bool cancelled = false;
  ModInstallReport r = Install(Mod("hammer", Http("big.zip")), [&](ModDownload& d) {
    // Unpacking has to be spread over several ticks for this to be seen. If it were done within
    // one, the step would never find it under way and the check of cancelled below would fail.
    if (d.unpacking()) {
      EXPECT_NE(d.status().find("Unpacking"), std::string::npos);
      d.Cancel();
      cancelled = true;
    }
    return true;
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(r.result, ModInstallResult::kCancelled);
  ExpectNothingLeft("hammer");
}

}  // namespace
}  // namespace kv
