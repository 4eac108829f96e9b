/*
 * Checks that child processes get their arguments unchanged and hand back their exit codes, that
 * unsuitable targets are refused, and that a named lock has one holder at a time.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/single_instance.h"
#include "platform/temp_dir.h"

namespace kv {
namespace {

TEST(ProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
  const std::string tricky = "a b;c $(false) \"q\" `x` *";
  // The word after the script becomes $0, so the two copies are $1 and $2; splitting them at
  // blanks would raise $# above 2.
  pid_t pid = StartProcess("/bin/sh", {"-c", "test \"$1\" = \"$2\" && test $# = 2", "sh", tricky, tricky});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 0);
  pid = StartProcess("sh", {"-c", "exit 7"});  // found on PATH
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 7);
}

TEST(ProcessTest, MissingProgramFails) {
  pid_t pid = StartProcess("/nonexistent/korvane-helper", {});
  // A missing program may show up at once as no pid, or later as a child with a nonzero exit code.
  if (pid > 0) {
    EXPECT_NE(WaitProcess(pid), 0);
  }
  EXPECT_EQ(StartProcess("", {}), -1);
}

TEST(ProcessTest, DefaultHandlerRefusesOptionsAndControlCharacters) {
  EXPECT_FALSE(OpenWithDefaultHandler(""));
  EXPECT_FALSE(OpenWithDefaultHandler("--manual"));
  EXPECT_FALSE(OpenWithDefaultHandler("http://a\nb"));
}

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilRelease) {
  test::TempDir dir;
  SingleInstanceLock a, b;
  ASSERT_TRUE(a.Acquire("KORVANELAUNCHER", dir.path()));
  EXPECT_FALSE(b.Acquire("KORVANELAUNCHER", dir.path()));
  EXPECT_TRUE(b.Acquire("OTHER", dir.path()));
  a.Release();
  // This temporary lock lets go at the end of the statement, when it is destroyed.
  EXPECT_TRUE(SingleInstanceLock().Acquire("KORVANELAUNCHER", dir.path()));
  EXPECT_FALSE(a.Acquire("../escape", dir.path()));
  EXPECT_FALSE(a.Acquire("x", dir.path() / "missing-folder"));
}

}  // namespace
}  // namespace kv
