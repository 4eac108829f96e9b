/*
 * Adapts ServerLists to the MasterSource interface. The walk's position lives in the lists, not
 * here, so ResetMasters restarts it for everyone who shares them.
 */
#include "browser/comm_list_masters.h"

#include "online/server_lists.h"

namespace kv {

void CommListMasters::ResetMasters() { lists_.FirstMaster(); }
bool CommListMasters::NextMaster(std::string* host, int* port) { return lists_.NextMaster(host, port); }
void CommListMasters::AddLodestarServer(const std::string& host, int port) {
  lists_.Add(ServerListKind::kDirectory, host, port);
}
void CommListMasters::AddMaster(const std::string& host, int port) { lists_.Add(ServerListKind::kMaster, host, port); }

CommListMasters& DefaultMasters() {
  // Built on the first call and kept for the rest of the process.
  static CommListMasters masters(TheServerLists());
  return masters;
}

}  // namespace kv
