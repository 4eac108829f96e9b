// The download side of the test network's custom games: mod files made on
// the spot (zip archives and directory trees), and the real HTTP and FTP
// servers (Python's http.server and pyftpdlib) that serve them on 127.0.0.1.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct ZipEntrySpec {
  enum Kind { kFile, kDir, kSymlink, kDevice };
  std::string name;  // as stored, unchecked: tests use it for hostile names
  std::string data;  // file contents, or the link's target
  Kind kind = kFile;
};

// Writes a zip archive (entries stored uncompressed when `store`, so a test
// can find and damage their bytes). False when libzip refuses.
bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries, bool store = false);

// A zip bomb: the archive of `files` plus the entry `name` holding
// `zero_bytes` zero bytes, deflated (about 1000:1).
bool WriteZipBomb(const std::string& path, const std::vector<ZipEntrySpec>& files, const std::string& name,
                  uint64_t zero_bytes);

// Writes each (relative path, contents) under root, creating folders.
bool WriteFileTree(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files);

// A liblist.gam describing a mod.
std::string ModLiblist(const std::string& game, const std::string& version);

using ModCatalogue = std::vector<std::vector<std::pair<std::string, std::string>>>;

// Lays out the demonstration mods under root: "hammerfall.zip" (one zip
// file, served over HTTP) and the folder "ridgeline" (a directory tree,
// served over FTP). Returns the catalogue naming them at those ports.
ModCatalogue WriteDemoMods(const std::string& root, uint16_t http_port, uint16_t ftp_port);

class ModFileServers {
 public:
  ModFileServers() = default;
  ~ModFileServers();
  ModFileServers(const ModFileServers&) = delete;
  ModFileServers& operator=(const ModFileServers&) = delete;

  // Serves `root` over HTTP and FTP (port 0: any free port). Files named in
  // `short_files` are announced over HTTP as longer than they are. Waits up
  // to 10 s for both servers to listen; false with Error() otherwise.
  bool Start(const std::string& root, uint16_t http_port = 0, uint16_t ftp_port = 0,
             const std::vector<std::string>& short_files = {});
  void Stop();
  bool Running() const { return pid_ > 0; }
  uint16_t HttpPort() const { return http_port_; }
  uint16_t FtpPort() const { return ftp_port_; }
  const std::string& Error() const { return error_; }

  // mod_file_servers.py beside the running program, else in the source tree.
  static std::string ScriptPath();

 private:
  pid_t pid_ = -1;
  uint16_t http_port_ = 0, ftp_port_ = 0;
  std::string ready_file_;
  std::string error_;
};

}  // namespace kv
