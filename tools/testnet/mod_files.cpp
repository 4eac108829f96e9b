#include "mod_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/launcher.h"
#include "platform/process.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Fills a string from a generator driven only by the seed, so the same size and seed give the same
// bytes on every run. The arithmetic relies on unsigned wraparound.
std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of such a generator repeat after short cycles.
    c = static_cast<char>(x >> 16);
  }
  return s;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries, bool store) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return false;
  bool ok = true;
  for (const auto& e : entries) {
    zip_int64_t index = -1;
    if (e.kind == ZipEntrySpec::kDir) {
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // The last argument 0 tells libzip not to free the buffer, which belongs to the entry's
      // string.
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      if (src) index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
      // Once added, the source belongs to the archive; after a failed add it is still ours to
      // free.
      if (index < 0 && src) zip_source_free(src);
    }
    // One refused entry does not stop the rest: the archive is still written, but the result is
    // false.
    if (index < 0) {
      ok = false;
      continue;
    }
    if (store) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    mode_t mode = e.kind == ZipEntrySpec::kDir ? (S_IFDIR | 0755)
                  : e.kind == ZipEntrySpec::kSymlink ? (S_IFLNK | 0777)
                  : e.kind == ZipEntrySpec::kDevice ? (S_IFCHR | 0644)
                                                    : (S_IFREG | 0644);
    // The upper 16 bits hold the Unix mode, which is where an unpacker learns that an entry is a
    // link or a device. A plain file has mode 0x81A4 and gets 0x81A40000.
    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(mode) << 16);
  }
  // The entry data lives in `entries` until the archive is written here.
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the archive open, so it has to be freed here without writing.
    zip_discard(za);
    return false;
  }
  return ok;
}

namespace {

// One entry of zeros streamed to libzip, so the archive is made without
// holding its unpacked size in memory.
struct Zeros {
  uint64_t size = 0, offset = 0;
};

zip_int64_t ZerosSource(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* z = static_cast<Zeros*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: z->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t n = std::min<zip_uint64_t>(len, z->size - z->offset);
      std::memset(data, 0, n);
      z->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = z->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: delete z; return 0;
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
    default: return -1;
  }
}

}  // namespace

bool WriteZipBomb(const std::string& path, const std::vector<ZipEntrySpec>& files, const std::string& name,
                  uint64_t zero_bytes) {
  if (!WriteZip(path, files)) return false;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), 0, &err);
  if (!za) return false;
  auto* z = new Zeros{zero_bytes, 0};
  zip_source_t* src = zip_source_function(za, &ZerosSource, z);
  if (!src) delete z;
  if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW) < 0) {
    if (src) zip_source_free(src);
    zip_discard(za);
    return false;
  }
  if (zip_close(za) != 0) {
    zip_discard(za);
    return false;
  }
  return true;
}

bool WriteFileTree(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [rel, data] : files) {
    fs::path p = fs::path(root) / rel;
    std::error_code ec;
    // The error code is not looked at: if the folder is missing, the file cannot be opened and the
    // stream check below returns false.
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) return false;
  }
  return true;
}

std::string ModLiblist(const std::string& game, const std::string& version) {
  return "// " + game + "\ngame \"" + game + "\"\ngamedll \"dlls/mp.so\"\ntype \"multiplayer_only\"\nversion \"" +
         version + "\"\nmpentity \"info_player_deathmatch\"\n";
}

ModCatalogue WriteDemoMods(const std::string& root, uint16_t http_port, uint16_t ftp_port) {
  const std::string http = "http://127.0.0.1:" + std::to_string(http_port);
  const std::string ftp_host = "127.0.0.1:" + std::to_string(ftp_port);

  // Hammerfall: one zip archive over HTTP.
  std::vector<ZipEntrySpec> zip = {
      {"liblist.gam", ModLiblist("Hammerfall", "2") + "url_info \"" + http + "/hammerfall.html\"\n"},
      {"maps/", "", ZipEntrySpec::kDir},
      {"maps/forge.bsp", Pattern(180000, 1)},
      {"maps/anvil.bsp", Pattern(150000, 2)},
      {"readme.txt", "Hammerfall: two forges, one anvil. Last team standing wins.\n"},
  };
  WriteZip(root + "/hammerfall.zip", zip);
  WriteFileTree(root, {{"hammerfall.html", "<html><body><h1>Hammerfall</h1></body></html>\n"}});
  std::error_code ec;
  const auto zip_size = fs::file_size(root + "/hammerfall.zip", ec);

  // Ridgeline: a directory tree over FTP.
  WriteFileTree(root + "/ridgeline", {
                                         {"liblist.gam", ModLiblist("Ridgeline", "1")},
                                         {"maps/ridge.bsp", Pattern(220000, 3)},
                                         {"maps/pass.bsp", Pattern(90000, 4)},
                                         {"models/player/scout/scout.mdl", Pattern(40000, 5)},
                                         {"readme.txt", "Ridgeline: hold the pass.\n"},
                                     });

  ModCatalogue catalogue = {
      {{"game", "Hammerfall"}, {"gamedir", "hammerfall"}, {"type", "multiplayer_only"}, {"version", "2"},
       {"size", std::to_string(ec ? 0 : zip_size)}, {"rating", "4.5"}, {"url_dl", http + "/hammerfall.zip"},
       {"url_info", http + "/hammerfall.html"}, {"*uniqueid", "101"}},
      {{"game", "Ridgeline"}, {"gamedir", "ridgeline"}, {"type", "multiplayer_only"}, {"version", "1"},
       {"size", "350000"}, {"rating", "3.8"}, {"url_dl", ftp_host + "/ridgeline"}, {"*uniqueid", "102"}},
      {{"game", "Crater Run"}, {"gamedir", "craterrun"}, {"type", "multiplayer_only"}, {"version", "3"},
       {"size", "5242880"}, {"rating", "4.1"}, {"url_dl", "none"}, {"url_info", "none"}, {"*uniqueid", "103"}},
  };
  // For trials by hand: KV_DEMO_BIG_MOD_MB=N adds "Deep Foundry", a mod of
  // N MB stored unpacked (its unpacking takes a while), and KV_DEMO_ZIP_BOMB=1
  // adds "Zero Forge", a 1 MB archive holding 1 GiB of zeros.
  if (const char* mb = std::getenv("KV_DEMO_BIG_MOD_MB")) {
    const long n = std::clamp(std::strtol(mb, nullptr, 10), 1L, 2000L);
    WriteZip(root + "/deepfoundry.zip",
             {{"liblist.gam", ModLiblist("Deep Foundry", "1")},
              {"maps/deep.bsp", Pattern(static_cast<size_t>(n) << 20, 6)}},
             true);
    catalogue.push_back({{"game", "Deep Foundry"}, {"gamedir", "deepfoundry"}, {"type", "multiplayer_only"},
                         {"version", "1"}, {"size", std::to_string(n << 20)}, {"rating", "3.0"},
                         {"url_dl", http + "/deepfoundry.zip"}, {"*uniqueid", "104"}});
  }
  if (std::getenv("KV_DEMO_ZIP_BOMB")) {
    WriteZipBomb(root + "/zeroforge.zip", {{"liblist.gam", ModLiblist("Zero Forge", "1")}}, "maps/zero.bsp", 1ull << 30);
    catalogue.push_back({{"game", "Zero Forge"}, {"gamedir", "zeroforge"}, {"type", "multiplayer_only"},
                         {"version", "1"}, {"size", "1048576"}, {"url_dl", http + "/zeroforge.zip"},
                         {"*uniqueid", "105"}});
  }
  return catalogue;
}

// ---------------------------------------------------------------------------

ModFileServers::~ModFileServers() { Stop(); }

std::string ModFileServers::ScriptPath() {
  std::string beside = ExecutableDirectory() + "/mod_file_servers.py";
  if (::access(beside.c_str(), R_OK) == 0) return beside;
#ifdef KV_TESTNET_SOURCE_DIR
  return std::string(KV_TESTNET_SOURCE_DIR) + "/mod_file_servers.py";
#else
  // Returned even when unreadable; the child then exits and Start reports the failure.
  return beside;
#endif
}

bool ModFileServers::Start(const std::string& root, uint16_t http_port, uint16_t ftp_port,
                           const std::vector<std::string>& short_files) {
  Stop();
  error_.clear();
  char tmpl[] = "/tmp/kvfiles.XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) {
    error_ = "cannot make a temporary file";
    return false;
  }
  ::close(fd);
  ::unlink(tmpl);
  // The name is passed to the child, and the polling below finds nothing until the child has
  // written the file.
  ready_file_ = tmpl;
  std::vector<std::string> args = {ScriptPath(),          "--root", root, "--ready", ready_file_,
                                   "--http", std::to_string(http_port), "--ftp", std::to_string(ftp_port)};
  for (const auto& s : short_files) {
    args.push_back("--short");
    args.push_back(s);
  }
  pid_ = StartProcess(kPython, args);
  if (pid_ <= 0) {
    pid_ = -1;
    error_ = std::string("cannot start ") + kPython;
    return false;
  }
  // 200 rounds of 50 ms give the 10 seconds.
  for (int i = 0; i < 200; ++i) {
    // Opened afresh each round to read from the start. Lines have the form "http 8080"; one port
    // alone is not enough to return.
    std::ifstream in(ready_file_);
    std::string word;
    int port = 0;
    while (in >> word >> port) {
      if (word == "http") http_port_ = static_cast<uint16_t>(port);
      if (word == "ftp") ftp_port_ = static_cast<uint16_t>(port);
    }
    if (http_port_ && ftp_port_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the child, so its pid may be given to another process. Forgetting it
      // keeps Stop from signalling a stranger.
      pid_ = -1;
      error_ = "the HTTP and FTP servers did not start (is python3-pyftpdlib installed, and are ports " +
               std::to_string(http_port) + " and " + std::to_string(ftp_port) + " free?)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Stop does not touch error_, so the message survives the cleanup.
  error_ = "the HTTP and FTP servers did not report ready in 10 s";
  Stop();
  return false;
}

void ModFileServers::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waits up to 2 seconds, 100 times 20 ms, for the child to end by itself. waitpid returns 0
    // only while the child still runs.
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If the loop already reaped the child, this call returns -1 and the kill is skipped.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  pid_ = -1;
  if (!ready_file_.empty()) ::unlink(ready_file_.c_str());
  ready_file_.clear();
  http_port_ = ftp_port_ = 0;
}

}  // namespace kv
