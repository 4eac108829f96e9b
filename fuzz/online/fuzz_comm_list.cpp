// The comm list file.
#include <cstdint>
#include <string>

#include "content/messages.h"
#include "online/server_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma expression installs the hook once per process; it answers 1 to each prompt, so no
  // run waits for a user.
  static bool quiet = (kv::SetPromptHook([](int, const std::string&) { return 1; }), true);
  (void)quiet;
  kv::ServerLists lists;
  lists.Read(std::string(reinterpret_cast<const char*>(data), size), "orbcomm.lst");
  // A constant number source makes the rotation repeatable for a given input.
  lists.Rotate([] { return 37; });
  lists.ReorderDirectoryServers();
  return 0;
}
