#include "mod_replies.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "online/message_buffer.h"
#include "platform/text_util.h"

namespace kv {

namespace {

int32_t ReadLong(const uint8_t* p) {
  // The top byte is widened to unsigned first, since shifting it as an int could run into the sign
  // bit.
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

bool BuildModServerReply(const TestModServerSpec& mods, const uint8_t* request, size_t length, CMessageBuffer& out,
                         ModRequestKind* kind, int32_t* report) {
  if (kind) *kind = ModRequestKind::kNone;
  if (mods.silent || length < 5) return false;
  if (request[0] == 'p') {
    if (kind) *kind = ModRequestKind::kReport;
    if (report) *report = ReadLong(request + 1);
    return false;
  }
  if (request[0] != 'n') return false;
  if (kind) *kind = ModRequestKind::kList;
  const int32_t key = ReadLong(request + 1);
  const size_t per_page = static_cast<size_t>(std::clamp(mods.per_page, 1, 100));
  const size_t pages = std::max<size_t>(1, (mods.catalogue.size() + per_page - 1) / per_page);
  // The page key is the page's number; anything else gets the first page.
  const size_t page = key > 0 && static_cast<size_t>(key) < pages ? static_cast<size_t>(key) : 0;
  const size_t first = page * per_page;
  const size_t last = std::min(mods.catalogue.size(), first + per_page);
  out.Clear();
  out.ResetOverflowed();
  out.WriteLong(-1);
  out.WriteByte('o');
  out.WriteByte(0);
  out.WriteLong(page + 1 < pages ? static_cast<int32_t>(page + 1) : 0);
  out.WriteShort(static_cast<int>(last - first));
  for (size_t i = first; i < last; ++i) {
    for (const auto& [k, v] : mods.catalogue[i]) {
      out.WriteString(k.c_str());
      out.WriteString(v.c_str());
    }
    out.WriteString("");
  }
  if (mods.stuck_key != 0) {
    uint8_t* k = out.Data() + 6;
    for (int i = 0; i < 4; ++i) k[i] = static_cast<uint8_t>(static_cast<uint32_t>(mods.stuck_key) >> (8 * i));
  }
  if (mods.cut_bytes > 0) out.SetCurSize(std::max(12, out.CurSize() - mods.cut_bytes));
  return true;
}

bool IsModInfoRequest(const uint8_t* request, size_t length) {
  if (length >= 4 && request[0] == 0xFF && request[1] == 0xFF && request[2] == 0xFF && request[3] == 0xFF) {
    request += 4;
    length -= 4;
  }
  return length >= 3 && request[0] == 'x' && request[1] == '\r' && request[2] == '\n';
}

bool BuildModInfoReply(const std::vector<TestGameServerSpec>& servers, int batch, const uint8_t* request,
                       size_t length, CMessageBuffer& out, bool loop) {
  if (!IsModInfoRequest(request, length)) return false;
  if (request[0] == 0xFF) {
    request += 4;
    length -= 4;
  }
  std::string key(reinterpret_cast<const char*>(request + 3), strnlen(reinterpret_cast<const char*>(request + 3), length - 3));
  if (size_t cr = key.find("\r\n"); cr != std::string::npos) key.resize(cr);

  // Directory (lower case) -> servers, players. Silent servers are not counted:
  // the master only knows what answers.
  std::map<std::string, std::pair<int, int>> counts;
  for (const auto& s : servers) {
    if (s.silent) continue;
    auto& c = counts[AsciiLowered(s.dir)];
    c.first += 1;
    c.second += s.announced_players >= 0 ? s.announced_players : static_cast<int>(s.players.size());
  }
  auto it = counts.begin();
  if (!loop && !EqualNoCase(key, "start-of-list")) it = counts.upper_bound(AsciiLowered(key));
  out.Clear();
  out.ResetOverflowed();
  out.WriteLong(-1);
  out.WriteByte('y');
  out.WriteByte(0);
  int sent = 0;
  const int per_reply = std::clamp(batch, 1, 200);
  for (; it != counts.end() && sent < per_reply; ++it, ++sent) {
    out.WriteString(it->first.c_str());
    out.WriteString(std::to_string(it->second.first).c_str());
    out.WriteString(std::to_string(it->second.second).c_str());
  }
  out.WriteString(it == counts.end() && !loop ? "end-of-list" : "more-in-list");
  return true;
}

}  // namespace kv
