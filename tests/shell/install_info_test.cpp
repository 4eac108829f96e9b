/*
 * Checks how version and product title are taken from the [Ident] section of meridian.inf, and
 * which defaults stand in when something is absent.
 */
#include "shell/install_info.h"

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace kv {
namespace {

TEST(InstallInfoTest, ReadsVersionAndIdentFromIdentSection) {
  test::TempDir dir;
  // Section and key names match in any case, and blanks around the value are dropped. The same
  // keys in [Other] and [Next] must not leak in.
  dir.Write("meridian.inf",
            "[Other]\r\nPatchVersion=9\r\n[ident]\r\n ; note\r\n  patchversion=1.1.0.7 \r\nShortTitle=KVX\r\n[Next]\r\nShortTitle=no\r\n");
  InstallInfo info = ReadInstallInfo(dir.str(), false);
  EXPECT_EQ(info.version, "1.1.0.7");
  EXPECT_EQ(info.ident, "KVX");
}

TEST(InstallInfoTest, MissingFileSectionOrKeysKeepDefaults) {
  test::TempDir dir;
  InstallInfo info = ReadInstallInfo(dir.str(), false);
  EXPECT_EQ(info.version, "1.0.1.4");
  EXPECT_EQ(info.ident, "KORVANE");
  dir.Write("meridian.inf", "[Ident]\nName=x\n");
  info = ReadInstallInfo(dir.str(), false);
  EXPECT_EQ(info.version, "1.0.1.4");
  EXPECT_EQ(info.ident, "KORVANE");
}

TEST(InstallInfoTest, SectionThatDoesNotFitIsIgnored) {
  std::string ini = "[Ident]\nShortTitle=BIG\n";
  // The filler makes the section about 38,900 bytes. The whole section is then dropped, even the
  // title on its first line.
  for (int i = 0; i < 2000; ++i) ini += "Filler" + std::to_string(i) + "=xxxxxxxx\n";
  EXPECT_TRUE(ReadProfileSection(ini, "Ident").empty());
  EXPECT_EQ(ParseInstallInfo(ReadProfileSection(ini, "Ident")).ident, "KORVANE");
}

TEST(InstallInfoTest, KeyIsFoundAtAnyPositionAndPlatformVersionAppended) {
  // The explicit length of 29 keeps the zero bytes that separate the entries.
  std::string buf("XShortTitle=A\0PatchVersion=2\0", 29);
  InstallInfo info = ParseInstallInfo(buf, std::string(40, 'v'));
  EXPECT_EQ(info.ident, "A");
  // The platform text follows a slash and is cut from 40 to 31 characters.
  EXPECT_EQ(info.version, "2/" + std::string(31, 'v'));
  // A value at the very end without its zero byte is still read, not overrun.
  EXPECT_EQ(ParseInstallInfo(std::string("ShortTitle=Z")).ident, "Z");
}

}  // namespace
}  // namespace kv
