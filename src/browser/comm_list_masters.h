// The comm list's master and directory lists as the master walk sees them.
#pragma once
#include "browser/master_source.h"

namespace kv {

class ServerLists;

class CommListMasters : public MasterSource {
 public:
  explicit CommListMasters(ServerLists& lists) : lists_(lists) {}
  void ResetMasters() override;
  bool NextMaster(std::string* host, int* port) override;
  void AddLodestarServer(const std::string& host, int port) override;
  void AddMaster(const std::string& host, int port) override;

 private:
  ServerLists& lists_;
};

// Over the application's lists.
CommListMasters& DefaultMasters();

}  // namespace kv
