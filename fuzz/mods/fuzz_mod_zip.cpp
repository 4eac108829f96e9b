// Downloaded mod archives: whatever the archive says, nothing may be written
// outside the target folder, and no link is made.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mods/mod_unzip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    char tmpl[] = "/tmp/kvfuzzzip.XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return std::string(tmpl);
  }();
  const std::string target = root + "/mod";
  std::error_code ec;
  fs::remove_all(target, ec);
  fs::create_directory(target, ec);
  kv::UnzipLimits limits;
  limits.max_entry_bytes = 1 << 20;
  limits.max_total_bytes = 4 << 20;
  limits.max_entries = 500;
  // Unpacked in small slices, as the download window does, so resuming an
  // entry across steps is exercised too.
  kv::ModUnzip unzip;
  if (unzip.OpenBuffer(data, size, target, limits))
    while (unzip.Step(4096)) {
    }
  // Only the target may have appeared in the root, and nothing in it is a link.
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.path() != target) __builtin_trap();
  for (const auto& e : fs::recursive_directory_iterator(target, ec))
    if (e.is_symlink()) __builtin_trap();
  fs::remove_all(target, ec);
  return 0;
}
