#include "shell/install_info.h"

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/text_util.h"

namespace kv {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The text after the first occurrence of `key` (any case) up to the next zero byte.
bool FindValue(std::string_view buf, std::string_view key, std::string& out) {
  for (size_t i = 0; i + key.size() <= buf.size(); ++i) {
    if (!EqualNoCase(buf.substr(i, key.size()), key)) continue;
    size_t start = i + key.size();
    size_t end = buf.find('\0', start);
    out = std::string(buf.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    return true;
  }
  return false;
}

}  // namespace

std::string ReadProfileSection(std::string_view ini_text, std::string_view section) {
  std::string buf;
  bool inside = false, seen = false;
  size_t pos = 0;
  while (pos < ini_text.size()) {
    size_t end = ini_text.find('\n', pos);
    if (end == std::string_view::npos) end = ini_text.size();
    std::string_view line = Trim(ini_text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line.front() == '[') {
      if (seen) break;  // only the first section of that name
      size_t close = line.find(']');
      std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      inside = EqualNoCase(name, section);
      seen = inside;
      continue;
    }
    if (!inside || line.empty() || line.front() == ';') continue;
    // The section must fit with its final zero; a cut section is not used.
    if (buf.size() + line.size() + 2 > kInstallInfoBuffer) return {};
    buf.append(line);
    buf.push_back('\0');
  }
  return buf;
}

InstallInfo ParseInstallInfo(std::string_view section_buffer, std::string_view platform_version) {
  InstallInfo info;
  FindValue(section_buffer, "PatchVersion=", info.version);
  FindValue(section_buffer, "ShortTitle=", info.ident);
  if (!platform_version.empty()) {
    info.version += '/';
    info.version += platform_version.substr(0, 31);
  }
  return info;
}

InstallInfo ReadInstallInfo(const std::string& base_dir, bool vellum, std::string_view platform_version) {
  const std::string path = base_dir + (vellum ? "/vellum.inf" : "/meridian.inf");
  std::string section;
  // An install file is a few lines; anything huge is not one (and is not read).
  constexpr uintmax_t kMaxFile = 1u << 20;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  std::string text;
  if (!ec && size <= kMaxFile && ReadWholeFile(path, text) && text.size() <= kMaxFile)
    section = ReadProfileSection(text, vellum ? "VELLUM" : "Ident");
  return ParseInstallInfo(section, vellum ? platform_version : std::string_view{});
}

}  // namespace kv
