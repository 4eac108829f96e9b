// The create-server dialog driven as a player would: the map list rules,
// the bounds on every choice, and what OK starts.
#include "hosting/create_server_dlg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../testnet/game_peer.h"
#include "base/launcher.h"
#include "base/param_text.h"
#include "content/file_system.h"
#include "dialog_fixture.h"
#include "engine/engine.h"
#include "platform/event_loop.h"
#include "platform/settings_store.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/list_box.h"
#include "ui/static_text.h"
#include "test_network.h"

namespace kv::test {
namespace {

// A map file whose entity text has (or lacks) the multiplayer start.
std::string MapFile(bool multiplayer) {
  // info_player_start on its own does not make a map eligible, so such a file is left out of the
  // dialog's list.
  std::string entities = std::string("{\n\"classname\" \"") +
                         (multiplayer ? "info_player_deathmatch" : "info_player_start") + "\"\n}\n";
  // The NUL belongs to the text and must be added before size() goes into the header. With the
  // multiplayer start that makes 41 characters and the NUL, 42 bytes.
  entities.push_back('\0');
  std::string b;
  auto put = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 255));
  };
  put(30);
  // The header is one number and fifteen offset and length pairs, 4 + 15 * 8 = 124 bytes, so the
  // entity text named by the first pair starts at 124.
  put(4 + 15 * 8);
  put(uint32_t(entities.size()));
  // The other fourteen pairs are empty but still point within the file's bounds, at its end: 124 +
  // 42 = 166 for a multiplayer map.
  for (int i = 1; i < 15; ++i) {
    put(uint32_t(4 + 15 * 8 + entities.size()));
    put(0);
  }
  return b + entities;
}

// Runs the real dialog with its input supplied from the open observer, because DoModal does not
// return until the dialog has ended.
class CreateServerDlgTest : public HostingDialogTest {
 protected:
  void SetUp() override {
    HostingDialogTest::SetUp();
    // The dialog offers the last choices again: each test starts without any.
    for (const char* name : {"CreateServerName", "CreateServerPlayers", "CreateServerMap"})
      WriteSettingText("Settings", name, "");
  }
  // A test's activate_engine hook may hold references to its locals, so it is dropped here before
  // another test can call it.
  void TearDown() override {
    ResetEngineHost();
    HostHooks().activate_engine = nullptr;
    HostingDialogTest::TearDown();
  }
  // Opens the dialog, lets `act` fill it in, and presses OK; the choices.
  ServerChoices Choose(const std::function<void(CCreateServerDlg&)>& act, std::vector<std::string>* maps = nullptr) {
    CDlgBase owner(0, nullptr);
    CreateServerContext context;
    context.player_name = "Vex";
    CCreateServerDlg dlg(context, &owner);
    // Set before DoModal, which blocks. Other dialogs that open meanwhile are ignored, and OK is
    // pressed only after act has filled the boxes.
    CDialog::SetOpenObserver([&](CDialog& d) {
      if (&d != &dlg) return;
      act(dlg);
      Click(dlg, *dlg.Item(kIdOk));
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    // The observer refers to dlg, act and this frame, so it must not remain once they are gone.
    CDialog::SetOpenObserver(nullptr);
    if (maps) *maps = dlg.map_list();
    return dlg.choices();
  }
};

TEST_F(CreateServerDlgTest, OpensWithThePlayersNameEightPlayersAndTheFirstMap) {
  for (const char* m : {"tessaly/maps/harbor.bsp", "tessaly/maps/Bunker.bsp", "tessaly/maps/crossing.bsp"})
    Put(m, MapFile(true));
  Put("tessaly/maps/training.bsp", MapFile(false));  // no multiplayer start: not offered
  CDlgBase owner(0, nullptr);
  CreateServerContext context;
  // Quotes and ';' have a meaning of their own in console text such as the hostname line, so the
  // name is offered without them.
  context.player_name = "Vex \"the\" ;Bold";
  OnOpenOf<CCreateServerDlg>([](CCreateServerDlg& d) {
    EXPECT_EQ(d.name_box()->text(), "Vex the Bold");
    EXPECT_EQ(d.max_players_box()->text(), "8");
    EXPECT_EQ(d.password_box()->text(), "");
    EXPECT_TRUE(d.password_box()->hidden());
    EXPECT_FALSE(d.dedicated_box()->checked());
    EXPECT_EQ(d.map_list(), (std::vector<std::string>{"bunker.bsp", "crossing.bsp", "harbor.bsp"}));
    EXPECT_EQ(d.maps()->selection(), 0);
    for (int id : {CCreateServerDlg::kIdNameLabel, CCreateServerDlg::kIdMaxPlayersLabel,
                   CCreateServerDlg::kIdPasswordLabel, CCreateServerDlg::kIdMapLabel})
      EXPECT_FALSE(d.Item(id)->text().empty()) << id;
    EXPECT_EQ(d.Item(CCreateServerDlg::kIdAdvanced)->text(), "Advanced");
    EXPECT_EQ(d.Item(CCreateServerDlg::kIdDedicated)->text(), "Dedicated server");
    d.EndDialog(kIdCancel);
  });
  CCreateServerDlg dlg(context, &owner);
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CreateServerDlgTest, TheLastChoicesAreOfferedAgainAndThePasswordOnlyWhenAsked) {
  for (const char* m : {"tessaly/maps/harbor.bsp", "tessaly/maps/bunker.bsp", "tessaly/maps/crossing.bsp"})
    Put(m, MapFile(true));
  auto choose = [&](bool remember) {
    Choose([&](CCreateServerDlg& d) {
      d.name_box()->SetText("Night Shift");
      d.max_players_box()->SetText("12");
      d.password_box()->SetText("s3cret");
      d.maps()->Select(2);  // harbor
      auto* box = static_cast<CODBlendCheckBox*>(d.Item(CCreateServerDlg::kIdRememberPassword));
      // A click toggles, and the box may open already checked from an earlier round, so it is
      // clicked only when its state differs from the wanted one.
      if (box->checked() != remember) Click(d, *box);
    });
  };
  struct Seen {
    std::string name, players, password, map;
    bool remember = false;
  };
  auto reopen = [&] {
    Seen seen;
    OnOpenOf<CCreateServerDlg>([&](CCreateServerDlg& d) {
      seen = {d.name_box()->text(), d.max_players_box()->text(), d.password_box()->text(),
              d.map_list()[size_t(d.maps()->selection())],
              static_cast<CODBlendCheckBox*>(d.Item(CCreateServerDlg::kIdRememberPassword))->checked()};
      d.EndDialog(kIdCancel);
    });
    CDlgBase owner(0, nullptr);
    // No player name is given here, so "Night Shift" has to come from the last choice.
    CCreateServerDlg dlg(CreateServerContext{}, &owner);
    dlg.DoModal();
    return seen;
  };
  choose(false);
  Seen first = reopen();
  EXPECT_EQ(first.name, "Night Shift");
  EXPECT_EQ(first.players, "12");
  EXPECT_EQ(first.map, "harbor.bsp");
  EXPECT_EQ(first.password, "") << "not asked to remember";
  EXPECT_FALSE(first.remember);
  choose(true);
  Seen second = reopen();
  EXPECT_EQ(second.password, "s3cret");
  EXPECT_TRUE(second.remember);
  EXPECT_EQ(ReadSettingText("Settings", "CreateServerName", ""), "Night Shift");
  // Never on disk.
  for (const auto& e : std::filesystem::recursive_directory_iterator(base_))
    if (e.is_regular_file()) {
      // The fixture sets KORVANE_CONFIG_DIR to base_, so files kept there are searched as well.
      // This runs while the password is still remembered, which is when it could have been
      // written.
      std::ifstream in(e.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << e.path();
    }
  // Leaving the box unchecked has to drop the password remembered before, not merely skip the new
  // one.
  choose(false);
  EXPECT_EQ(reopen().password, "");
}

TEST_F(CreateServerDlgTest, ChoicesAreKeptWithinTheirBounds) {
  Put("tessaly/maps/harbor.bsp", MapFile(true));
  Put("tessaly/maps/outpost.bsp", MapFile(true));
  struct Case {
    const char* max_players;
    int expected;
  } cases[] = {{"1", 2}, {"40", 32}, {"abc", 2}, {"", 2}, {"8", 8}, {"32", 32}};
  // The ends are 2 and 32: 1 rises to 2, 40 falls to 32, and text without a number counts as the
  // lowest.
  for (const Case& c : cases) {
    ServerChoices got = Choose([&](CCreateServerDlg& d) { d.max_players_box()->SetText(c.max_players); });
    EXPECT_EQ(got.max_players, c.expected) << c.max_players;
  }
  // Typed into the boxes: digits only for the players, no quotes or ';' in
  // name and password, and each cut to its length.
  ServerChoices typed = Choose([](CCreateServerDlg& d) {
    // The loop above left 32 as the last choice, which this dialog offers again, so the box is
    // cleared before typing. "1x6" then loses its x and reads 16.
    d.max_players_box()->SetText("");
    d.SetFocus(d.max_players_box());
    Type(d, "1x6");
    d.name_box()->SetText("");
    d.SetFocus(d.name_box());
    // Without the quotes and ';' this begins "My best server"; the eighty letters after it are
    // there to reach kServerTextMax.
    Type(d, "My \"best\"; server\n" + std::string(80, 'n'));
    d.SetFocus(d.password_box());
    Type(d, "pa\"ss;word");
    d.maps()->Select(0);
    Click(d, *d.dedicated_box());
  });
  EXPECT_EQ(typed.max_players, 16);
  EXPECT_EQ(typed.host_name.size(), kServerTextMax);
  EXPECT_EQ(typed.host_name.rfind("My best server", 0), 0u);
  EXPECT_EQ(typed.password, "password");
  EXPECT_EQ(typed.map, "harbor");  // listed as harbor.bsp
  EXPECT_TRUE(typed.dedicated);

  // The dedicated box starts unchecked although the last dialog was accepted with it checked:
  // unlike the name, it is not carried over.
  ServerChoices second = Choose([](CCreateServerDlg& d) { d.maps()->Select(1); });
  EXPECT_EQ(second.map, "outpost");
  EXPECT_FALSE(second.dedicated);
}

TEST_F(CreateServerDlgTest, MapsOfEveryDirectoryWhenTheCurrentOneHasNone) {
  Put("opl/maps/opl_station.bsp", MapFile(true));
  Put("opl/maps/frontier.bsp", MapFile(true));
  AddGameDirectory(false, base_.string(), "opl");
  std::vector<std::string> maps;
  // The current game (the base game here) has no maps: every directory's are offered.
  ServerChoices c = Choose([](CCreateServerDlg&) {}, &maps);
  EXPECT_EQ(maps, (std::vector<std::string>{"frontier.bsp", "opl_station.bsp"}));
  EXPECT_EQ(c.map, "frontier");
  // Once it has one, only its own are.
  Put("tessaly/maps/harbor.bsp", MapFile(true));
  Choose([](CCreateServerDlg&) {}, &maps);
  EXPECT_EQ(maps, std::vector<std::string>{"harbor.bsp"});
  // Nothing to choose from: the server is started on "unknown".
  std::filesystem::remove_all(base_ / "tessaly/maps");
  std::filesystem::remove_all(base_ / "opl/maps");
  // harbor was the last accepted map, but a remembered name does not count once its file is gone.
  c = Choose([](CCreateServerDlg&) {}, &maps);
  EXPECT_TRUE(maps.empty());
  EXPECT_EQ(c.map, "unknown");
}

TEST_F(CreateServerDlgTest, OkStartsTheListenServerThroughTheMenu) {
  Put("tessaly/maps/harbor.bsp", MapFile(true));
  struct Case {
    bool lan;
    const char* lines;
  } cases[] = {{true, "sv_lan 1\nsetmaster disable\n"}, {false, "sv_lan 0\nsetmaster enable\n"}};
  for (const Case& c : cases) {
    // Without a menu to start the engine, the text waits as the menu's
    // pending engine command.
    HostFlags().pending_command = false;
    HostFlags().pending_text.clear();
    CDlgBase owner(0, nullptr);
    CreateServerContext context;
    context.lan = c.lan;
    context.player_name = "Vex";
    OnOpenOf<CCreateServerDlg>([](CCreateServerDlg& d) {
      d.max_players_box()->SetText("12");
      Click(d, *d.Item(kIdOk));
    });
    EXPECT_TRUE(RunCreateServerDialog(owner, context));
    EXPECT_TRUE(HostFlags().pending_command);
    // The whole text is compared, so order counts: disconnect first, then the settings, and map
    // last without a line break. An empty password is still sent, as "", which clears one set
    // earlier.
    EXPECT_EQ(HostFlags().pending_text, std::string("disconnect\n") + c.lines +
                                            "maxplayers 12\nsv_password \"\"\nhostname \"Vex\"\nmap harbor");
  }
  // With the menu's activation: an engine that cannot start leaves nothing
  // running and nothing pending.
  HostFlags().pending_command = false;
  int activations = 0;
  HostHooks().activate_engine = [&](bool hidden) {
    EXPECT_FALSE(hidden);
    ++activations;
    return false;
  };
  CDlgBase owner(0, nullptr);
  OnOpenOf<CCreateServerDlg>([](CCreateServerDlg& d) { Click(d, *d.Item(kIdOk)); });
  EXPECT_FALSE(RunCreateServerDialog(owner, {}));
  EXPECT_EQ(activations, 1);
  EXPECT_FALSE(HostFlags().pending_command);
  EXPECT_EQ(GetEngineState(), kStateStopped);
  EXPECT_FALSE(EngineLoaded());
}

TEST_F(CreateServerDlgTest, CancelStartsNothing) {
  HostFlags().pending_command = false;
  CDlgBase owner(0, nullptr);
  OnOpenOf<CCreateServerDlg>([](CCreateServerDlg& d) { Click(d, *d.Item(kIdCancel)); });
  EXPECT_FALSE(RunCreateServerDialog(owner, {}));
  EXPECT_FALSE(HostFlags().pending_command);
}

TEST_F(CreateServerDlgTest, DedicatedServerThatCannotStartIsSaidAndTheLauncherQuits) {
  // No kvds beside this launcher.
  Put("tessaly/maps/harbor.bsp", MapFile(true));
  CDlgBase owner(0, nullptr);
  OnOpenOf<CCreateServerDlg>([](CCreateServerDlg& d) {
    Click(d, *d.dedicated_box());
    Click(d, *d.Item(kIdOk));
  });
  EXPECT_FALSE(RunCreateServerDialog(owner, {}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Failed to launch dedicated server", 0), 0u) << Messages()[0];
  InputEvent e;
  // The wish to quit arrives as an event, so the queue is drained to its end and a kQuit anywhere
  // in it counts.
  bool quit = false;
  while (PollInputEvent(e)) quit = quit || e.type == InputType::kQuit;
  EXPECT_TRUE(quit);
  EXPECT_EQ(GetEngineState(), kStateStopped);
}

// The process running `exe`, or -1.
pid_t ProcessOf(const std::filesystem::path& exe) {
  // /proc/PID/exe links to the running program: if /proc/4321/exe leads to exe, the result is
  // 4321. Entries that are not processes or may not be read set ec and give an empty path, which
  // does not match.
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path() / "exe", ec) == exe) return pid_t(std::atoi(e.path().filename().c_str()));
  }
  return -1;
}

std::string MasterJson(uint16_t master) {
  const std::string cmd = std::string(KV_GAME_DIR "/korvane-query --master 127.0.0.1:") + std::to_string(master) +
                          " --json --timeout 1 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST_F(CreateServerDlgTest, DedicatedServerFromTheDialogIsListedAndTheLauncherQuits) {
  // kvds beside this launcher, with the test network's master in its comm list.
  const std::filesystem::path kvds = base_ / "kvds";
  // A private copy gives the process a path of its own, so ProcessOf cannot pick up a kvds started
  // elsewhere.
  std::filesystem::copy_file(KV_GAME_DIR "/kvds", kvds);
  std::filesystem::permissions(kvds, std::filesystem::perms::owner_all);
  Put("tessaly/maps/relay.bsp", MapFile(true));
  TestNetworkSpec plan;
  plan.master.listing_seconds = 30;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  // The launcher's -comm reaches kvds too.
  Put("masters.lst", net.CommListText());
  SetParamText("korvane -comm " + (base_ / "masters.lst").string());
  uint16_t port = 0;
  {
    // Only finds a port number: the probe must be gone before the server starts, or it would still
    // hold the port.
    GamePeer probe;
    port = probe.port();
  }
  ::setenv("KORVANE_LAN_PORT", std::to_string(port).c_str(), 1);

  CDlgBase owner(0, nullptr);
  CreateServerContext context;
  context.player_name = "Vex";
  OnOpenOf<CCreateServerDlg>([](CCreateServerDlg& d) {
    d.name_box()->SetText("Dialog Den");
    d.max_players_box()->SetText("6");
    d.password_box()->SetText("hunter2");
    Click(d, *d.dedicated_box());
    Click(d, *d.Item(kIdOk));
  });
  const bool started = RunCreateServerDialog(owner, context);
  ::unsetenv("KORVANE_LAN_PORT");
  // Put back, like the environment variable, before the first ASSERT, which may leave the test
  // early; later tests must not inherit either.
  SetParamText("korvane");
  const pid_t pid = ProcessOf(kvds);
  // Declared ahead of the checks so that a failing ASSERT still ends the server. The test for pid
  // > 0 matters: with the -1 that ProcessOf gives for no match, kill would signal every process
  // this user may signal.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  EXPECT_TRUE(started);
  // Before the launcher closes, the player is told the server runs on and
  // where its log is.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("kvds.log"), std::string::npos) << Messages()[0];
  InputEvent e;
  bool quit = false;
  while (PollInputEvent(e)) quit = quit || e.type == InputType::kQuit;
  EXPECT_TRUE(quit);
  ASSERT_GT(pid, 0);

  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::stringstream args;
  // The arguments are separated by NUL bytes. Copying the whole buffer keeps those after the
  // first, so the password is looked for in all of them.
  args << cmdline.rdbuf();
  EXPECT_NE(args.str().find("Dialog Den"), std::string::npos);
  EXPECT_EQ(args.str().find("hunter2"), std::string::npos);
  std::string json;
  // Listing takes a moment: up to thirty queries are made, with 100 ms after each miss, and the
  // loop stops at the first hit.
  for (int i = 0; i < 30 && json.find("Dialog Den") == std::string::npos; ++i) {
    json = MasterJson(net.MasterPort());
    if (json.find("Dialog Den") == std::string::npos) usleep(100000);
  }
  EXPECT_NE(json.find("\"name\": \"Dialog Den\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"map\": \"relay\""), std::string::npos) << json;
  // It took the first free port of the ten from the LAN base port.
  const std::string log = Read("tessaly/kvds.log");
  ASSERT_NE(log.find("kvds: serving \"Dialog Den\""), std::string::npos) << log;
  // The search starts at "kvds: serving" and goes on to " at " because the prefix has a colon of
  // its own. From "at HOST:5001" the number read is 5001; a missing piece gives npos and ends at
  // the ASSERT.
  const size_t colon = log.find(':', log.find(" at ", log.find("kvds: serving")));
  ASSERT_NE(colon, std::string::npos) << log;
  const int served = std::atoi(log.c_str() + colon + 1);
  // Not an exact match: if the probed port was taken meanwhile, the server moves on to a later
  // one.
  EXPECT_GE(served, port);
  GamePeer client;
  // The password was kept off the command line, so an accepted join shows that it reached the
  // server another way.
  EXPECT_EQ(client.Join(uint16_t(served), "Kes", "hunter2").kind, eng::GameMessage::kAccept);
}

TEST_F(CreateServerDlgTest, UpdaterFlagCancelsTheDialog) {
  Launcher().run_updater = true;
  CDlgBase owner(0, nullptr);
  // No observer acts on this dialog: the flag alone has to end DoModal, which would otherwise wait
  // for input.
  CCreateServerDlg dlg({}, &owner);
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
  Launcher().run_updater = false;
}

}  // namespace
}  // namespace kv::test
