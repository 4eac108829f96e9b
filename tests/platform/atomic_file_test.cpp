// Reading files whose size the caller bounds, and what killed saves leave.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <filesystem>

#include "platform/temp_dir.h"

namespace kv {
namespace {

TEST(ReadFileUpTo, TheSizeDecidesBeforeTheFileIsRead) {
  test::TempDir dir;
  const auto small = dir.Write("small.bmp", std::string(5192, 'x'));
  // A gibibyte that costs no disk: sparse.
  const auto huge = dir.Write("huge.bmp", "BM");
  std::filesystem::resize_file(huge, 1ull << 30);
  struct Case {
    std::filesystem::path path;
    size_t limit;
    bool ok, too_large;
    size_t kept;
  } cases[] = {
      {small, 5192, true, false, 5192},
      {small, 5191, false, true, 64},
      {small, 10, false, true, 11},
      {huge, 5192, false, true, 64},
      {dir.path() / "missing", 5192, false, false, 0},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    bool too_large = !c.too_large;
    EXPECT_EQ(ReadFileUpTo(c.path, out, c.limit, &too_large), c.ok) << c.path << " " << c.limit;
    EXPECT_EQ(too_large, c.too_large) << c.path << " " << c.limit;
    EXPECT_EQ(out.size(), c.kept) << c.path << " " << c.limit;
  }
}

// A save killed between writing its temporary and renaming it: the next
// start removes what it left, and only that.
TEST(StaleTemporariesTest, WhatAKilledSaveLeftIsRemovedAndNothingElse) {
  test::TempDir dir;
  const auto target = dir.path() / "config.cfg";
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    std::string name = TemporaryPatternFor(target);
    int fd = mkstemp(name.data());
    ssize_t wrote = fd >= 0 ? write(fd, "half a file", 11) : -1;
    char done = wrote == 11 ? 'y' : 'n';
    (void)!write(pipe_fds[1], &done, 1);
    pause();  // killed here, before the rename
    _exit(0);
  }
  char done = 0;
  ASSERT_EQ(read(pipe_fds[0], &done, 1), 1);
  ASSERT_EQ(done, 'y');
  // A temporary of a live writer (this process) and files that are not ours stay.
  std::string mine = TemporaryPatternFor(target);
  int fd = mkstemp(mine.data());
  ASSERT_GE(fd, 0);
  close(fd);
  dir.Write(".config.cfg.Ab12Cd", "another program's");
  dir.Write(".notes.kvtmp-x-123456", "not a number");
  dir.Write("config.cfg", "the real file");
  EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 0);  // the writer still runs
  kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 1);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.is_regular_file()) left.push_back(e.path().filename().string());
  std::vector<std::string> want = {".config.cfg.Ab12Cd", ".notes.kvtmp-x-123456",
                                   std::filesystem::path(mine).filename().string(), "config.cfg"};
  std::sort(left.begin(), left.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace kv
