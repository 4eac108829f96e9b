/*
 * Checks the lock that lets one launcher run per folder, using several lock objects inside one
 * process and a fresh temporary folder for each test. A holder also listens on a socket file in
 * that folder, and another launcher asks through it to bring the holder forward. The holder
 * notices a request only when its own loop calls TakeRaiseRequest, so the tests poll either from a
 * second thread or after the asker has given up.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/temp_dir.h"

namespace kv {
namespace {

TEST(SingleInstance, OneHolderAndTheRestAreTold) {
  test::TempDir dir;
  SingleInstanceLock a, b;
  ASSERT_TRUE(a.Acquire("KVTEST", dir.path()));
  EXPECT_FALSE(b.Acquire("KVTEST", dir.path()));
  EXPECT_TRUE(b.held_elsewhere());
  // A folder that does not exist: no lock, and nobody else holds it.
  SingleInstanceLock c;
  EXPECT_FALSE(c.Acquire("KVTEST", dir.path() / "missing"));
  EXPECT_FALSE(c.held_elsewhere());
  a.Release();
  // Release removes the socket file as well as the lock. The refused object b can then try again,
  // so a failed Acquire leaves it usable.
  EXPECT_FALSE(std::filesystem::exists(SingleInstanceLock::SocketPath("KVTEST", dir.path())));
  EXPECT_TRUE(b.Acquire("KVTEST", dir.path()));
}

TEST(SingleInstance, HolderComesForwardWhenAskedByTheSameUser) {
  test::TempDir dir;
  SingleInstanceLock holder;
  ASSERT_TRUE(holder.Acquire("KVTEST", dir.path()));
  ASSERT_TRUE(holder.listening());
  struct stat st {};
  ASSERT_EQ(::stat(SingleInstanceLock::SocketPath("KVTEST", dir.path()).c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "this user's only";

  EXPECT_FALSE(holder.TakeRaiseRequest()) << "nobody asked";
  std::atomic<bool> served{false};
  std::thread loop([&] {
    // At most 500 turns of 5 ms, about 2.5 seconds, so a request that never arrives fails the test
    // instead of hanging the join.
    for (int i = 0; i < 500 && !served; ++i) {
      served = holder.TakeRaiseRequest();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(SingleInstanceLock::AskHolderToRaise("KVTEST", dir.path()), SingleInstanceLock::RaiseAnswer::kRaised);
  loop.join();
  EXPECT_TRUE(served);

  // A holder that does not serve: the asker gives up after its time limit.
  EXPECT_EQ(SingleInstanceLock::AskHolderToRaise("KVTEST", dir.path(), 50), SingleInstanceLock::RaiseAnswer::kNoAnswer);
  // The asker left after 50 ms, but its connection and text still wait in the socket's queue, so a
  // later poll finds them.
  EXPECT_TRUE(holder.TakeRaiseRequest()) << "served late, the launcher still comes forward";
  // Nobody listening at all.
  EXPECT_EQ(SingleInstanceLock::AskHolderToRaise("OTHER", dir.path()), SingleInstanceLock::RaiseAnswer::kNoListener);
}

TEST(SingleInstance, AnythingButTheRequestIsNoRequest) {
  test::TempDir dir;
  SingleInstanceLock holder;
  ASSERT_TRUE(holder.Acquire("KVTEST", dir.path()));
  for (const char* text : {"", "raise", "raise\nraise\n", "quit\n"}) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, SingleInstanceLock::SocketPath("KVTEST", dir.path()).c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Sending zero bytes returns 0 and would fail the check, so the empty case just connects and
    // closes its writing side.
    if (*text) {
      ASSERT_GT(::send(fd, text, std::strlen(text), 0), 0);
    }
    ::shutdown(fd, SHUT_WR);
    // The writing side is already shut, so the holder meets the end of the stream right after the
    // text.
    EXPECT_FALSE(holder.TakeRaiseRequest()) << '"' << text << '"';
    ::close(fd);
  }
}

TEST(SingleInstance, LeftoverSocketIsReplacedAndForeignFilesAreLeftAlone) {
  test::TempDir dir;
  const auto sock = SingleInstanceLock::SocketPath("KVTEST", dir.path());
  {
    // A launcher that died without cleaning up leaves its socket behind.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock.c_str());
    // bind creates the socket file and close does not remove it, which gives the same leftover as
    // a dead launcher.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  SingleInstanceLock holder;
  ASSERT_TRUE(holder.Acquire("KVTEST", dir.path()));
  EXPECT_TRUE(holder.listening());
  holder.Release();

  // A plain file in its place is not this launcher's to remove.
  std::ofstream(sock) << "not a socket";
  // The lock itself is still granted; only listening is given up when the socket's path is taken.
  ASSERT_TRUE(holder.Acquire("KVTEST", dir.path()));
  EXPECT_FALSE(holder.listening());
  holder.Release();
  EXPECT_TRUE(std::filesystem::exists(sock));
}

}  // namespace
}  // namespace kv
