/*
 * Runs DesktopNotifier against a session bus started for each test in a temporary directory. A
 * test picks the notification service's behaviour through its arguments, then builds the notifier,
 * sends a notification and compares the line the service prints with the expected text. The text
 * conversion is also checked directly, without a bus.
 */
#include "platform/desktop_notify.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/session_bus.h"
#include "temp_dir.h"

namespace kv::test {
namespace {

class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus_.Start(dir_.path())) << "dbus-daemon did not start"; }
  void StartService(std::vector<std::string> args) { ASSERT_TRUE(bus_.StartNotifications(std::move(args))); }
  TempDir dir_;
  SessionBus bus_;
  // Bound to a member of bus_, so it is declared after it; dir_ comes first so that it outlives
  // the bus started in it.
  Child& service_ = bus_.service;
};

TEST_F(NotifyTest, NoBusOrNoServiceMeansNotAvailable) {
  {
    DesktopNotifier n;
    EXPECT_FALSE(n.Available());  // nobody owns the name on this bus
    EXPECT_EQ(n.Notify("a", "b"), 0u);
  }
  // Now there is no bus address at all, unlike above, where the bus ran without the service.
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
  // The byte E9 arrives as C3 A9 and the control 01 as a blank; the tags stay as they are because
  // this service was started without --markup. The one action is listed under two keys, join and
  // default.
  EXPECT_EQ(line, "notify " + std::to_string(id) + " \"Dock has a free slot\" \"Caf\xc3\xa9 <b>Den</b> & co \" join default");
  std::vector<NotifyAction> actions;
  // The action arrives asynchronously, so this polls for up to about 2 s (100 times 20 ms).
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
  // No action keys follow the body, although Notify was given one.
  EXPECT_EQ(line, "notify " + std::to_string(id) + " \"Vex is playing\" \"on &lt;i&gt;Harbor&lt;/i&gt; &amp; Nights\"");
}

// Bytes that do not form valid UTF-8 are converted singly, so C0 AF becomes C3 80 and C2 AF; each
// control character becomes one blank.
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
