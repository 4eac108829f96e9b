// FTP directory listings and the download addresses of a catalogue: every
// name that comes out must be safe to use as one local path component.
#include <string>
#include <string_view>

#include "mods/mod_download.h"
#include "mods/mod_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& e : kv::ParseFtpListing(text))
    if (e.name.empty() || e.size < 0) __builtin_trap();
  std::string host, dir;
  if (kv::SplitFtpAddress(text, &host, &dir)) {
    std::string clean;
    if (host.empty() || (!dir.empty() && (!kv::CleanRelativePath(dir, &clean) || clean != dir))) __builtin_trap();
  }
  std::string name = kv::HttpFileName(text);
  if (!name.empty() && !kv::IsPlainComponent(name)) __builtin_trap();
  std::string rel;
  if (kv::CleanRelativePath(text, &rel)) {
    size_t pos = 0;
    while (pos <= rel.size()) {
      size_t end = rel.find('/', pos);
      if (end == std::string::npos) end = rel.size();
      std::string_view part(rel.data() + pos, end - pos);
      if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos) __builtin_trap();
      pos = end + 1;
    }
  }
  return 0;
}
