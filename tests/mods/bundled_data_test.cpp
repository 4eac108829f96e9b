// The game data shipped with the launcher must describe real games: a
// liblist.gam the registry discards leaves the edition without its name.
#include <gtest/gtest.h>

#include "mods/mod_registry.h"
#include "base/param_text.h"

namespace kv {
namespace {

TEST(BundledData, BaseAndEditionAreRegisteredAndEditionIsCurrent) {
  SetParamText("korvane -game opl");
  ASSERT_EQ(LoadModRegistry(KV_SOURCE_DIR "/data/game"), 2);
  ASSERT_NE(BaseGameMod(), nullptr);
  ASSERT_NE(CurrentMod(), nullptr);
  EXPECT_EQ(ModValue(CurrentMod(), "game"), "Outpost Legion");
  EXPECT_EQ(ModValue(CurrentMod(), "type"), "multiplayer_only");
  FreeModRegistry(false);
  SetParamText({});
}

}  // namespace
}  // namespace kv
