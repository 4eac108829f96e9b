/*
 * Decides whether a name from a catalogue, server, archive or disk may become a local path, and
 * finds how an existing directory is spelled. Characters are checked before the disk is touched,
 * so a gamedir with a separator never reaches a lookup. Lookups ignore case, and lstat is used so
 * that a link is not taken for the directory or file it points to. CheckModDir combines these
 * steps for an install.
 */
#include "mods/mod_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "content/file_system.h"
#include "mods/mod_registry.h"
#include "platform/text_util.h"

namespace kv {

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The entry of `dir` whose name equals `name` without regard to case,
// preferring the exact spelling.
std::string FindEntryNoCase(const std::string& dir, std::string_view name) {
  // An exact match ends the scan; otherwise the first name differing only in case wins, in
  // whatever order readdir gives.
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == name) {
      found = n;
      break;
    }
    if (found.empty() && EqualNoCase(n, name)) found = n;
  }
  ::closedir(d);
  return found;
}

}  // namespace

bool IsLauncherDir(std::string_view name) {
  // The folders the launcher ships: a catalogue entry or an install never writes there.
  for (const char* dir : {kBaseGameDir, kEditionGameDir, "logos", "media"})
    if (EqualNoCase(name, dir)) return true;
  return false;
}

bool IsPlainModDirName(std::string_view name) {
  if (name.empty() || name.size() > kModDirNameMax || name[0] == '-') return false;
  for (char c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

bool IsUsableGameDirName(std::string_view name) {
  // Refusing a leading '.' rules out "." and ".." as well as hidden folders, while "mod1.5" still
  // passes.
  if (name.empty() || name.size() > 255 || name[0] == '.' || name[0] == '-' || name[0] == '+') return false;
  for (char c : name)
    if (!IsNameChar(c) && c != '.') return false;
  return true;
}

bool IsPlainComponent(std::string_view name) {
  if (name.empty() || name.size() > kRemoteNameMax || name == "." || name == "..") return false;
  for (char c : name) {
    // Without the cast, bytes above 127 would be negative where char is signed and be refused as
    // control characters; this way UTF-8 names pass.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '/' || c == '\\') return false;
  }
  return true;
}

bool CleanRelativePath(std::string_view path, std::string* out) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  // "C:" in front is a drive on the systems mods are made on.
  if (path.size() >= 2 && path[1] == ':') return false;
  std::string result;
  int depth = 0;
  size_t pos = 0;
  // The loop may run once with pos equal to the size, after a trailing separator; that part is
  // empty and skipped. "a//b\c/" gives "a/b/c" with depth 3.
  while (pos <= path.size()) {
    size_t end = path.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    if (!IsPlainComponent(part) || ++depth > kModPathDepthMax) return false;
    if (!result.empty()) result += '/';
    result += part;
  }
  if (result.empty() || result.size() > kModPathMax) return false;
  *out = std::move(result);
  return true;
}

std::string ModDiskName(const std::string& base_dir, std::string_view gamedir) {
  if (!IsUsableGameDirName(gamedir)) return {};
  std::string name = FindEntryNoCase(base_dir, gamedir);
  if (name.empty()) return {};
  struct stat st {};
  if (::lstat((base_dir + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return name;
}

bool HoldsModDescription(const std::string& dir) {
  std::string file = FindEntryNoCase(dir, "liblist.gam");
  if (file.empty()) return false;
  struct stat st {};
  std::string path = dir + "/" + file;
  // Checked before reading, so a file over 1 MiB is never loaded into memory.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) return false;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // The record only shows whether the text parses; it is freed at once.
  ModRecord* rec = ParseLiblist(ss.str(), "x");
  if (!rec) return false;
  FreeModRecord(rec);
  return true;
}

// The order matters: the plain-name check comes before any path is built, and launcher folders are
// refused even when absent from disk. disk_name is set only on kOk.
ModDirCheck CheckModDir(const std::string& base_dir, std::string_view gamedir, std::string* disk_name) {
  if (!IsPlainModDirName(gamedir)) return ModDirCheck::kNotPlain;
  if (IsLauncherDir(gamedir)) return ModDirCheck::kReserved;
  std::string existing = FindEntryNoCase(base_dir, gamedir);
  if (existing.empty()) {
    if (disk_name) *disk_name = AsciiLowered(gamedir);
    return ModDirCheck::kOk;
  }
  // Whatever is there already must be a mod's own directory: a file, a
  // link or a folder of the launcher (media, logs, ...) is never replaced.
  struct stat st {};
  const std::string path = base_dir + "/" + existing;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !HoldsModDescription(path))
    return ModDirCheck::kReserved;
  // Keeping the existing spelling makes an install of "MyMod" go into a "mymod" already there, not
  // into a second folder beside it.
  if (disk_name) *disk_name = existing;
  return ModDirCheck::kOk;
}

}  // namespace kv
