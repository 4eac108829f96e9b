/*
 * Checks the text format that describes a test network: one config that uses every kind of value
 * at once and is compared field by field with the resulting plan, and a table of broken configs
 * whose error messages have to point at the offending word.
 */
#include "testnet_config.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(TestnetConfig, ReadsEverySection) {
  TestNetworkSpec plan;
  std::string error;
  ASSERT_TRUE(ParseTestnetConfig(R"(
    seed 9   // comment
    master { port 27010 batch 3 duplicates 1 outofdate 1 extra 10.0.0.9:27015 lodestar 10.0.0.2:6001 }
    server { name "Harbor Nights" map harbor max 12 password 1 latency 50 loss 0.25 rules 0
             player "Vex" 21 1204.5 leaves 20 player "" -3 0 arrives 5 rule mp_timelimit 20 }
    server { name Bulk copies 3 port 30000 silent 1 }
    directory { port 6001 status 0 entry S /Korvane/Public "Room One" "Room One" 127.0.0.1 6200 }
    factory { status -1 started 6100 }
    modserver { perpage 1 stuck 1 cut 4 mod "Hammer Fall" hammer }
    directory { silent 1 }
    master { modloop 1 dirflood 3 }
  )",
                                 &plan, &error))
      << error;
  // The master and directory sections each occur twice and fill the same plan: the second ones add
  // their settings, and the batch size and the entry from the first ones remain.
  EXPECT_EQ(plan.seed, 9u);
  EXPECT_EQ(plan.master.batch_size, 3);
  EXPECT_TRUE(plan.master.duplicates && plan.master.out_of_date);
  ASSERT_EQ(plan.master.extra_servers.size(), 1u);
  EXPECT_EQ(plan.master.extra_servers[0].port, 27015);
  // One named server plus three copies of Bulk.
  ASSERT_EQ(plan.servers.size(), 4u);
  const auto& s = plan.servers[0];
  EXPECT_EQ(s.name, "Harbor Nights");
  EXPECT_EQ(s.latency_ms, 50);
  EXPECT_DOUBLE_EQ(s.loss, 0.25);
  EXPECT_FALSE(s.answer_rules);
  ASSERT_EQ(s.players.size(), 2u);
  EXPECT_EQ(s.players[1].name, "");
  EXPECT_EQ(s.players[1].frags, -3);
  EXPECT_DOUBLE_EQ(s.players[0].leaves, 20);
  EXPECT_DOUBLE_EQ(s.players[1].arrives, 5);
  // "arrives" and "leaves" apply to the player before them; a player without "leaves" gets -1.
  EXPECT_DOUBLE_EQ(s.players[1].leaves, -1);
  // Copies are numbered from 1 and take consecutive ports: the third is "Bulk #3" on 30000 + 2 =
  // 30002, and it inherits silent.
  EXPECT_EQ(plan.servers[3].name, "Bulk #3");
  EXPECT_EQ(plan.servers[3].port, 30002);
  EXPECT_TRUE(plan.servers[3].silent);
  ASSERT_EQ(plan.directory.entries.size(), 1u);
  EXPECT_EQ(plan.directory.entries[0].display_name, "Room One");
  EXPECT_EQ(plan.factory.status, -1);
  // The hostile modes.
  ASSERT_EQ(plan.mod_server.catalogue.size(), 1u);
  EXPECT_EQ(plan.mod_server.catalogue[0][0].second, "Hammer Fall");
  EXPECT_EQ(plan.mod_server.stuck_key, 1);
  EXPECT_EQ(plan.mod_server.cut_bytes, 4);
  EXPECT_TRUE(plan.directory.silent);
  EXPECT_TRUE(plan.master.mod_info_loop);
  EXPECT_EQ(plan.master.directory_flood, 3);
}

TEST(TestnetConfig, ErrorsNameTheWord) {
  struct Case {
    const char* text;
    const char* fragment;
  } cases[] = {
      {"planet { }", "unknown section \"planet\""},
      {"server name x }", "\"{\" expected after server"},
      {"server { max many }", "bad value \"many\" for max"},
      {"server { loss 2 }", "bad value \"2\" for loss"},
      {"server { name x", "end of file"},
      {"master { extra 10.0.0.1 }", "bad address"},
      {"server { copies 20001 }", "bad value"},
      {"server { leaves 3 }", "\"leaves\" comes after a player"},
      {"server { player a 0 0 arrives soon }", "bad value \"soon\" for arrives"},
      {"directory { entry X / a b 127.0.0.1 1 }", "entry type"},
  };
  // "leaves" is refused when no player precedes it, as it would have nothing to apply to, and the
  // unclosed section has to be reported as the end of the file.
  for (const auto& c : cases) {
    TestNetworkSpec plan;
    std::string error;
    EXPECT_FALSE(ParseTestnetConfig(c.text, &plan, &error)) << c.text;
    // Just a fragment is compared, so the wording around it may change as long as the word at
    // fault is still named.
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
}  // namespace kv
