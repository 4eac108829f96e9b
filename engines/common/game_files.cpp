/*
 * Finds maps, master lists and server settings on disk and turns their text into plain values.
 * SearchDirs fixes the lookup order, so the map check and both loaders agree on which folders come
 * first. The loaders hand their candidate paths to ReadFirstFile and the text it returns to a
 * parser that touches no files itself. Nothing is kept between calls; the player's folder is read
 * from the environment on each lookup. Missing or malformed input gives a shorter or empty result
 * instead of an error.
 */
#include "game_files.h"
#include "game_protocol.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::eng {

namespace {

// The text limits cut a longer file at that size. The directory limit instead makes PackFileHas
// answer false; at 64 bytes an entry, 4 MiB leaves room for 65536 entries.
constexpr size_t kMaxCommList = 64 * 1024;
constexpr size_t kMaxPackDirectory = 4 * 1024 * 1024;
constexpr size_t kMaxServerSettingsFile = 64 * 1024;
constexpr size_t kMaxSettings = 64, kMaxSettingName = 63, kMaxSettingValue = 127;

// Reads little-endian, whatever the host's byte order: 0c 00 00 00 gives 12. The top byte is
// widened to unsigned first, because shifting it as an int could reach the sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Follows symbolic links; a directory of the same name does not count.
bool IsFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The header and directory of a pack archive, read without the data.
bool PackFileHas(const std::string& path, std::string_view wanted) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return false;
  const uint32_t offset = Get32(head + 4), length = Get32(head + 8);
  // The length is checked before the allocation below, since it comes straight from the file.
  if (std::string_view(reinterpret_cast<char*>(head), 4) != "PACK" || length > kMaxPackDirectory) return false;
  std::string bytes(12 + size_t(length), '\0');
  std::copy(head, head + 12, bytes.begin());
  // The directory goes right after the header in this copy.
  const uint32_t at = 12;
  // PackHasFile expects offsets that fit the buffer it is given, so the header copy gets offset
  // 12, low byte first, in place of the offset in the real archive. The length field stays as
  // read.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = char((at >> (8 * i)) & 255);
  if (!in.seekg(offset) || !in.read(bytes.data() + 12, length)) return false;
  return PackHasFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wanted);
}

// Comm-list words: blanks separate them, "//" starts a comment.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
    } else {
      // A comment also ends a word without a blank before it: "host//note" gives "host". Braces
      // get no such treatment, so "Master{" is one word.
      size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text.compare(i, 2, "//") != 0) ++i;
      out.emplace_back(text.substr(start, i - start));
    }
  }
  return out;
}

// The first of `candidates` that is a file, at most `max` bytes of it; its
// path goes to `where`.
bool ReadFirstFile(const std::vector<std::string>& candidates, size_t max, std::string* text, std::string* where) {
  // The first regular file ends the search, even if it turns out empty; later candidates are not
  // tried for content.
  for (const auto& path : candidates) {
    if (!IsFile(path)) continue;
    std::ifstream in(path, std::ios::binary);
    text->assign(max, '\0');
    in.read(text->data(), std::streamsize(text->size()));
    // The buffer starts at the full limit, so it is cut back to the bytes that were really read.
    text->resize(size_t(in.gcount()));
    if (where) *where = path;
    return true;
  }
  return false;
}

// One game.cfg line's words: quoted ("...", up to the line's end when the
// closing quote is missing) or bare; "//" outside quotes ends the line.
std::vector<std::string_view> LineWords(std::string_view line) {
  // The views point into `line`, so they last only as long as the text the caller passed in.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // Control bytes count as blanks here, so the carriage return of a CRLF line is skipped between
    // words.
    if (c <= ' ') {
      ++i;
    } else if (line.compare(i, 2, "//") == 0) {
      break;
    } else if (c == '"') {
      size_t end = line.find('"', i + 1);
      // With the end set to the line's size, the word takes the rest of the line and i lands one
      // past the end, which stops the loop.
      if (end == std::string_view::npos) end = line.size();
      out.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t start = i;
      while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ' && line[i] != '"' &&
             line.compare(i, 2, "//") != 0)
        ++i;
      out.push_back(line.substr(start, i - start));
    }
  }
  return out;
}

// Matches anywhere in the name and in any case, so "rcon_password" and "SV_Password" are both held
// back.
bool HoldsSecret(const std::string& name) { return strcasestr(name.c_str(), "password") != nullptr; }

}  // namespace

// A relative path counts as unset, so the result does not depend on the working directory.
std::string UserDir() {
  const char* dir = std::getenv("KORVANE_USER_DIR");
  return dir && dir[0] == '/' ? std::string(dir) : std::string();
}

std::string WriteDir(const std::string& game_dir) {
  const std::string user = UserDir();
  return user.empty() ? game_dir : user + "/" + game_dir;
}

// With the player's folder "/u", an empty base and the game "mod", the order is /u/mod, ./mod,
// /u/tessaly, ./tessaly. The base game is listed once even when it is the game asked for.
std::vector<std::string> SearchDirs(const std::string& base_dir, const std::string& game_dir) {
  std::vector<std::string> dirs;
  const std::string base = base_dir.empty() ? "." : base_dir;
  const std::string user = UserDir();
  std::vector<std::string> names;
  if (!game_dir.empty() && game_dir != "tessaly") names.push_back(game_dir);
  names.push_back("tessaly");
  for (const std::string& name : names) {
    if (!user.empty()) dirs.push_back(user + "/" + name);
    dirs.push_back(base + "/" + name);
  }
  return dirs;
}


// The name becomes part of a path in MapExists. Refusing '/' and a leading '.' keeps it a single
// component below maps/.
bool PlainMapName(const std::string& s) {
  if (s.empty() || s.size() > 64 || s[0] == '.') return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

bool PackHasFile(const uint8_t* data, size_t size, std::string_view path) {
  if (!data || size < 12 || std::string_view(reinterpret_cast<const char*>(data), 4) != "PACK") return false;
  const uint64_t offset = Get32(data + 4), length = Get32(data + 8);
  // Subtracting after the first test cannot wrap, whereas adding offset and length in 32 bits
  // could.
  if (offset > size || length > size - offset) return false;
  // Entries are 64 bytes with the name in the first 56. A trailing piece is ignored: a length of
  // 130 gives two entries and leaves 2 bytes unread.
  for (uint64_t at = offset; at + 64 <= offset + length; at += 64) {
    const char* name = reinterpret_cast<const char*>(data + at);
    // A name that fills all 56 bytes has no terminator, hence the bounded length.
    std::string_view entry(name, strnlen(name, 56));
    if (entry.size() == path.size() && strncasecmp(entry.data(), path.data(), path.size()) == 0) return true;
  }
  return false;
}

bool MapExists(const std::string& base_dir, const std::string& game_dir, const std::string& name) {
  if (!PlainMapName(name)) return false;
  const std::string relative = "maps/" + name + ".bsp";
  for (const auto& dir : SearchDirs(base_dir, game_dir)) {
    if (IsFile(dir + "/" + relative)) return true;
    for (int i = 0; i < 10; ++i)
      if (PackFileHas(dir + "/pak" + std::to_string(i) + ".pak", relative)) return true;
  }
  return false;
}

std::vector<MasterAddress> ReadCommListMasters(std::string_view text) {
  std::vector<MasterAddress> out;
  std::vector<std::string> w = Words(text.substr(0, kMaxCommList));
  size_t i = 0;
  while (i < w.size()) {
    const bool master = strcasecmp(w[i].c_str(), "Master") == 0;
    // A section needs its name and "{" as separate words. Anything else ends the parse, and the
    // masters found so far are kept.
    if (i + 1 >= w.size() || w[i + 1] != "{") break;
    i += 2;
    while (i < w.size() && w[i] != "}") {
      // Other sections are still walked to their "}", so that the next section name is found.
      if (master) {
        MasterAddress m;
        std::string host = w[i];
        if (size_t colon = host.find(':'); colon != std::string::npos) {
          char* end = nullptr;
          long port = std::strtol(host.c_str() + colon + 1, &end, 10);
          host.resize(colon);
          // The whole rest must be a port from 1 to 65535. "host:", "host:70000" and "host:80x"
          // clear the host, which drops the entry instead of falling back to the default port.
          if (*end == '\0' && port > 0 && port <= 65535) m.port = uint16_t(port);
          else host.clear();
        }
        m.host = host.substr(0, 63);
        if (!m.host.empty()) out.push_back(m);
      }
      ++i;
    }
    if (i >= w.size()) break;  // a section that never closes
    ++i;
  }
  return out;
}

std::vector<MasterAddress> LoadCommListMasters(const std::string& base_dir, const std::string& game_dir,
                                               const std::string& file, std::string* where) {
  if (where) where->clear();
  if (file.empty()) return {};
  std::vector<std::string> candidates;
  if (file[0] == '/') candidates.push_back(file);
  else
    for (const auto& dir : SearchDirs(base_dir, game_dir)) candidates.push_back(dir + "/" + file);
  std::string text;
  return ReadFirstFile(candidates, kMaxCommList, &text, where) ? ReadCommListMasters(text) : std::vector<MasterAddress>{};
}

ServerSettings ReadServerSettings(std::string_view text) {
  ServerSettings out;
  text = text.substr(0, kMaxServerSettingsFile);
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::vector<std::string_view> w = LineWords(text.substr(at, nl - at));
    at = nl + 1;
    // A name without a value is skipped; words after the second are ignored.
    if (w.size() < 2) continue;
    // Control bytes and the info separators never reach a reply.
    std::string name = CleanPeerText(std::string(w[0]), kMaxSettingName);
    // The cleaned name is tested, as that is the form that would be kept.
    if (name.empty() || HoldsSecret(name)) continue;
    std::string value = CleanPeerText(std::string(w[1]), kMaxSettingValue);
    // Names match without regard to case. A repeat keeps the first one's place and spelling and
    // takes the new value, even when the list is already full.
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return strcasecmp(e.first.c_str(), name.c_str()) == 0; });
    if (same != out.end()) {
      same->second = std::move(value);
    } else if (out.size() < kMaxSettings) {
      out.emplace_back(std::move(name), std::move(value));
    }
  }
  return out;
}

ServerSettings LoadServerSettings(const std::string& base_dir, const std::string& game_dir, std::string* where) {
  if (where) where->clear();
  std::vector<std::string> candidates;
  for (const auto& dir : SearchDirs(base_dir, game_dir)) candidates.push_back(dir + "/game.cfg");
  std::string text;
  return ReadFirstFile(candidates, kMaxServerSettingsFile, &text, where) ? ReadServerSettings(text) : ServerSettings{};
}

std::string SwitchValue(const std::string& command_line, const std::string& name) {
  std::istringstream words(command_line);
  std::string w;
  while (words >> w) {
    if (w != name) continue;
    // A sign followed by a digit is a value, not a switch: "-x -5" gives "-5", while "-x +map"
    // gives "". The first occurrence of the name decides.
    if (!(words >> w) || ((w[0] == '-' || w[0] == '+') && w.size() > 1 && !std::isdigit(static_cast<unsigned char>(w[1]))))
      return {};
    return w;
  }
  return {};
}

}  // namespace kv::eng
