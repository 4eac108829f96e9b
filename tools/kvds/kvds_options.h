// The dedicated server's command line, as the launcher writes it:
//   kvds [-vellum] [+sv_lan 1] +maxplayers N +sv_password "PW" +hostname "NAME"
//        +map MAP [-game DIR] [+port N] [+ip ADDRESS]
// The words may come split by a shell or as one quoted text; both read the
// same. Unknown "+command" words are skipped with their arguments.
#pragma once
#include <string>
#include <vector>

#include "test_network.h"

namespace kv {

struct KvdsOptions {
  TestGameServerSpec server;
  std::string bind_address = "0.0.0.0";
  bool lan = false;
  bool port_given = false;  // else the first free port of 27015..27024 is taken
  std::vector<std::string> ignored;  // commands that were skipped
};

inline constexpr int kKvdsDefaultPort = 27015;

// False with a message for a value that cannot be used (a bad port,
// address or player count).
bool ParseKvdsOptions(const std::vector<std::string>& args, KvdsOptions* out, std::string* error);

// Splits a command text into words; double quotes group blanks into a word
// and are removed.
std::vector<std::string> SplitCommandWords(const std::string& text);

}  // namespace kv
