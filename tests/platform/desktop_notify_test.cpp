#include "platform/desktop_notify.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "temp_dir.h"

namespace kv::test {
namespace {

// A child whose standard output the test reads line by line.
class Child {
 public:
  bool Start(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    return pid_ > 0;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // The next line, waiting at most `seconds`; false on time-out or end.
  bool ReadLine(std::string* line, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        *line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

// A private session bus with no services to start on demand, so no
// notification daemon of this machine can answer in the test's place.
class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string socket = (dir_.path() / "bus").string();
    std::ofstream(dir_.path() / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
           "</policy></busconfig>\n";
    ASSERT_TRUE(bus_.Start({"dbus-daemon", "--nofork", "--config-file=" + (dir_.path() / "bus.conf").string(),
                            "--print-address=1"}));
    std::string address;
    ASSERT_TRUE(bus_.ReadLine(&address)) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  void StartService(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(KV_GAME_DIR) + "/kvnotifyd");
    ASSERT_TRUE(service_.Start(args));
    std::string line;
    ASSERT_TRUE(service_.ReadLine(&line));
    ASSERT_EQ(line, "ready");
  }
  TempDir dir_;
  Child bus_, service_;
};

TEST_F(NotifyTest, NoBusOrNoServiceMeansNotAvailable) {
  {
    DesktopNotifier n;
    EXPECT_FALSE(n.Available());  // nobody owns the name on this bus
    EXPECT_EQ(n.Notify("a", "b"), 0u);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  DesktopNotifier n;
  EXPECT_FALSE(n.Available());
}

TEST_F(NotifyTest, NotifiesAndHearsTheJoinAction) {
  StartService({"--invoke", "join"});
  DesktopNotifier n;
  ASSERT_TRUE(n.Available());
  EXPECT_TRUE(n.SupportsActions());
  // A server's Latin-1 name and markup characters arrive as plain UTF-8 text.
  const uint32_t id = n.Notify("Dock has a free slot", "Caf\xe9 <b>Den</b> & co\x01", "join", "Join");
  ASSERT_NE(id, 0u);
  std::string line;
  ASSERT_TRUE(service_.ReadLine(&line));
  EXPECT_EQ(line, "notify " + std::to_string(id) + " \"Dock has a free slot\" \"Caf\xc3\xa9 <b>Den</b> & co \" join default");
  std::vector<NotifyAction> actions;
  for (int i = 0; i < 100 && actions.empty(); ++i) {
    actions = n.TakeActions();
    if (actions.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].id, id);
  EXPECT_EQ(actions[0].key, "join");
}

TEST_F(NotifyTest, MarkupIsEscapedAndNoActionsAreOfferedWhereUnsupported) {
  StartService({"--markup", "--no-actions"});
  DesktopNotifier n;
  ASSERT_TRUE(n.Available());
  EXPECT_FALSE(n.SupportsActions());
  const uint32_t id = n.Notify("Vex is playing", "on <i>Harbor</i> & Nights", "join", "Join");
  ASSERT_NE(id, 0u);
  std::string line;
  ASSERT_TRUE(service_.ReadLine(&line));
  EXPECT_EQ(line, "notify " + std::to_string(id) + " \"Vex is playing\" \"on &lt;i&gt;Harbor&lt;/i&gt; &amp; Nights\"");
}

TEST(BusTextTest, AlwaysValidUtf8) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"J\xc3\xbcrgen \xe6\x9d\xb1 \xf0\x9f\x8e\xae", "J\xc3\xbcrgen \xe6\x9d\xb1 \xf0\x9f\x8e\xae"},  // 2, 3, 4 bytes
      {"J\xfcrgen", "J\xc3\xbcrgen"},                                                           // Latin-1
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                                                         // overlong: Latin-1
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0 "},  // a surrogate: Latin-1, its C1 byte a blank
      {"a\tb\nc\x7f", "a b\nc "},
      {"\x85x", " x"},  // a C1 control read as Latin-1
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopNotifier::BusText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kv::test
