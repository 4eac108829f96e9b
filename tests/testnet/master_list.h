// Asks a master for its list with the browser's own document and master
// walk, so tests follow whatever the browser's requests look like.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "browser/filters.h"
#include "browser/master_source.h"
#include "browser/net_game_doc.h"
#include "platform/async_socket.h"

namespace kv {

class OneMaster : public MasterSource {
 public:
  explicit OneMaster(int port) : port_(port) {}
  void ResetMasters() override { given_ = false; }
  bool NextMaster(std::string* host, int* port) override {
    if (given_) return false;
    given_ = true;
    *host = "127.0.0.1";
    *port = port_;
    return true;
  }
  void AddLodestarServer(const std::string&, int) override {}
  void AddMaster(const std::string&, int) override {}

 private:
  int port_;
  bool given_ = false;
};

// Ports of 127.0.0.1 servers the master lists for `filter` (an info
// string such as "\gamedir\opl"); bounded in passes.
inline std::vector<int> MasterListPorts(int master_port, const std::string& filter = "\\gamedir\\opl") {
  OneMaster masters(master_port);
  DocOptions options;
  options.load_file = false;
  CNetGameDoc doc(options, &masters);
  doc.StartMasterFetch(filter);
  for (int i = 0; i < 20000 && doc.MasterFetchActive(); ++i) {
    PumpSocketEvents(1);
    doc.TickMasterFetch();
  }
  std::vector<int> ports;
  for (CServerInfo* s = doc.servers; s; s = s->next) ports.push_back(s->port);
  return ports;
}

inline bool Lists(const std::vector<int>& ports, int port) {
  for (int p : ports)
    if (p == port) return true;
  return false;
}

}  // namespace kv
