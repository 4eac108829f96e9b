// korvane-chat: the launcher's chat client without a display, for scripts
// and bots. Lists rooms with their user counts, joins a room to send and
// print lines, or finds the room a user is in.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace kv {

struct ChatToolOptions {
  std::string comm_file;  // empty: the comm list of the game directory
  bool rooms = false;
  std::string room;       // --room
  std::string name;       // --name
  std::vector<std::string> say;  // "-" reads standard input
  double listen = 0;      // seconds after joining
  std::string find;
  bool json = false;
  double timeout = 0;     // seconds for the whole run; 0: no limit
};

inline constexpr int kChatExitOk = 0;
inline constexpr int kChatExitNotFound = 1;  // no such room, or the user is not online
inline constexpr int kChatExitUsage = 2;
inline constexpr int kChatExitNoService = 3;  // no directory answered, or the room refused us (or --timeout ran out)

// False with a reason on bad arguments (--help is not one: see RunChatTool).
bool ParseChatArgs(int argc, const char* const* argv, ChatToolOptions* out, std::string* error);

// Runs the whole tool from the game directory (the working directory);
// `input_fd` stands for standard input ("--say -"). Returns the exit code.
int RunChatTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err, int input_fd = 0);

}  // namespace kv
