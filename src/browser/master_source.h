// Where the master walk takes its masters from, and where a directory reply
// puts the servers it announces. The launcher's comm list implements it; the
// query tool and tests give their own.
#pragma once
#include <string>

namespace kv {

class MasterSource {
 public:
  virtual ~MasterSource() = default;
  // Puts the cursor before the first master.
  virtual void ResetMasters() = 0;
  // Moves to the next master; false when there is none.
  virtual bool NextMaster(std::string* host, int* port) = 0;
  // Appends unless the same host and port are listed already.
  virtual void AddLodestarServer(const std::string& host, int port) = 0;
  virtual void AddMaster(const std::string& host, int port) = 0;
};

}  // namespace kv
