// Reading files whose size the caller bounds.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv
