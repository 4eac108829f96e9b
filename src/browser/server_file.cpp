#include "browser/server_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "content/atomic_file.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "platform/atomic_file.h"
#include "base/launcher.h"

namespace kv {

namespace {

constexpr int kPromptYesNo = 4;
constexpr int kTextDeleteServerFile = 557;

// One token of the file, read in place: a view into the text, or into the
// reader's own buffer when the token had to be put together (escapes, a
// carriage return inside a bare word, a bare word running into quotes).
struct Token {
  std::string_view text;
  bool quoted = false;  // it began with a double quote
};

[[gnu::always_inline]] inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Equal to a lower-case word, ignoring the case of ASCII letters.
template <size_t N>
bool Is(std::string_view a, const char (&b)[N]) {
  static_assert(N > 1);
  if (a.size() != N - 1) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + ('a' - 'A')) : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// A bare token of this word (any case).
template <size_t N>
bool IsBare(const Token& t, const char (&word)[N]) {
  return !t.quoted && Is(t.text, word);
}

// The keys in the order the writer puts them, each as its quoted text in
// 24 bytes with a mask, so that a key as written is known in three compares.
// Any other key (or order) is read the general way.
struct WrittenKey {
  uint64_t text[3];  // "key" " (with the value's opening quote)
  uint64_t mask[3];
  int length;
};

// The file's tokens, the way the launcher's token reader splits quoted text
// with comments: blanks and "//" comments separate tokens, a quoted part is
// kept whole, """ is one double quote. Only bare braces and bare words are
// the file's structure, so a text that reads "}" or "server" (a rule a
// server sent, say) is a text and never ends a block.
class FileTokens {
 public:
  // Texts used to be zero-terminated: a stray zero byte ends the file. The
  // inline readers stop at one, and the long way then cuts the text there.
  explicit FileTokens(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}
  void SetUnescape(bool on) { unescape_ = on; }

  // The next token; false only when the text is used up (an empty quoted
  // value in the middle of the text is a valid, empty token). A token stays
  // valid until the second Next after it.
  bool Next(Token& t) { return TakeQuotedText(t) || TakeBareWord(t) || NextSlowly(t); }

  // Inline, what the writer puts: blanks, then a quoted text without
  // escapes, or a bare word ended by a blank. Anything else (and these
  // when they are not next) is not taken, and Next reads it the long way.
  [[gnu::always_inline]] bool TakeQuotedText(Token& t) {
    const char* p = at_;
    while (p < end_ && IsBlank(*p)) ++p;
    if (p == end_ || *p != '"') return false;
    const char* q = ++p;
    q = QuotedTextEnd(q);
    if (q == end_ || *q != '"' || (q == p && end_ - q >= 2 && q[1] == '"')) return false;
    t.text = std::string_view(p, static_cast<size_t>(q - p));
    t.quoted = true;
    last_ = at_;
    at_ = q + 1;  // blanks after it are skipped before the next token
    return true;
  }
  bool TakeBareWord(Token& t) {
    const char* p = at_;
    while (p < end_ && IsBlank(*p)) ++p;
    if (p == end_ || *p == '"' || *p == '/' || *p == '\0') return false;
    const char* q = p;
    while (q < end_ && !IsBlank(*q) && *q != '"' && *q != '\0') ++q;
    // A carriage return in a bare word is dropped: at its end (CR LF) the
    // word is still the text before it.
    const char* stop = q;
    if (q < end_ && *q == '\r' && (q + 1 == end_ || q[1] == '\n' || q[1] == ' ' || q[1] == '\t')) ++stop;
    if (stop < end_ && (*stop == '\r' || *stop == '"' || *stop == '\0')) return false;
    t.text = std::string_view(p, static_cast<size_t>(q - p));
    t.quoted = false;
    last_ = at_;
    at_ = stop;
    return true;
  }
  // A key exactly as the writer puts it, with its value: -1 when the next
  // token is not that key (nothing is taken), 1 when key and value are
  // taken, 0 when only the key is (its value is then for Next to read).
  [[gnu::always_inline]] int TakeWritten(const WrittenKey& k, Token& value) {
    const char* p = at_;
    static constexpr char kLineStart[] = {'\r', '\n', '\t', '\t'};
    if (end_ - p >= 4 && std::memcmp(p, kLineStart, 4) == 0) p += 4;
    else while (p < end_ && IsBlank(*p)) ++p;
    if (end_ - p < 24) return -1;
    uint64_t a[3];
    std::memcpy(a, p, 24);
    if (((a[0] ^ k.text[0]) & k.mask[0]) | ((a[1] ^ k.text[1]) & k.mask[1]) | ((a[2] ^ k.text[2]) & k.mask[2]))
      return -1;
    last_ = at_;
    at_ = p + k.length - 2;  // the key's token ends at its closing quote
    const char* v = p + k.length;
    const char* q = v;
    q = QuotedTextEnd(q);
    if (q == end_ || *q != '"' || (q == v && end_ - q >= 2 && q[1] == '"')) return 0;
    value.text = std::string_view(v, static_cast<size_t>(q - v));
    value.quoted = true;
    last_ = at_;
    at_ = q + 1;
    return 1;
  }
  // Puts the last token back.
  void Unread() { at_ = last_; }

 private:
  // Where a quoted text from q stops being one the inline readers take: its
  // closing quote, a zero byte, an escape (when the file has them) or the
  // end. Eight bytes at a time where the text allows.
  [[gnu::always_inline]] const char* QuotedTextEnd(const char* q) const {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
      const auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
      while (end_ - q >= 8) {
        uint64_t x;
        std::memcpy(&x, q, 8);
        uint64_t hit = zero_byte(x ^ (kOnes * '"')) | zero_byte(x);
        if (unescape_) hit |= zero_byte(x ^ (kOnes * '\\'));
        if (hit) return q + std::countr_zero(hit) / 8;
        q += 8;
      }
    }
    while (q < end_ && *q != '"' && *q != '\0' && (*q != '\\' || !unescape_)) ++q;
    return q;
  }

  [[gnu::noinline]] bool NextSlowly(Token& t) {
    if (!cut_) {
      // Nothing before here held a zero byte: the inline readers stop at one.
      const void* nul = std::memchr(at_, '\0', static_cast<size_t>(end_ - at_));
      if (nul) end_ = static_cast<const char*>(nul);
      cut_ = true;
    }
    last_ = at_;
    SkipBlanksAndComments();
    if (at_ == end_) {
      t = Token{};
      return false;
    }
    std::string& scratch = scratch_[flip_ ^= 1];
    t.quoted = *at_ == '"';
    t.text = t.quoted ? Quoted(scratch) : Bare(scratch);
    return true;
  }

  void SkipBlanksAndComments() {
    for (;;) {
      while (at_ < end_ && IsBlank(*at_)) ++at_;
      if (end_ - at_ >= 2 && at_[0] == '/' && at_[1] == '/') {
        at_ = Find('\n');
        continue;
      }
      return;
    }
  }
  const char* Find(char c) const {
    const void* p = std::memchr(at_, c, static_cast<size_t>(end_ - at_));
    return p ? static_cast<const char*>(p) : end_;
  }

  // From just after an opening quote: the quoted part, up to its closing
  // quote (or the end of the text). Sets `triple` for """.
  std::string_view QuotedPart(bool& triple) {
    std::string_view part;
    triple = end_ - at_ >= 2 && at_[0] == '"' && at_[1] == '"';
    if (triple) {
      part = std::string_view(at_, 1);
      at_ += 2;
    } else {
      const char* close = Find('"');
      part = std::string_view(at_, static_cast<size_t>(close - at_));
      at_ = close < end_ ? close + 1 : end_;
    }
    // The closing quote ends the token; line breaks and tabs after it go too.
    while (at_ < end_ && (*at_ == '\r' || *at_ == '\n' || *at_ == '\t')) ++at_;
    return part;
  }

  std::string_view Quoted(std::string& scratch) {
    ++at_;
    bool triple = false;
    std::string_view part = QuotedPart(triple);
    if (!unescape_ || std::memchr(part.data(), '\\', part.size()) == nullptr) return part;
    scratch.clear();
    for (size_t i = 0; i < part.size(); ++i) {
      if (part[i] != '\\' || i + 1 == part.size()) {
        scratch += part[i];
        continue;
      }
      const char c = part[++i];
      scratch += c == 'q' ? '"' : c == '0' ? '\0' : c;
    }
    return scratch;
  }

  // A bare word runs to a blank other than a carriage return, which is
  // dropped; a quote inside it ends it after that quoted part.
  std::string_view Bare(std::string& scratch) {
    const char* start = at_;
    while (at_ < end_ && !IsBlank(*at_) && *at_ != '"') ++at_;
    if (at_ == end_ || (*at_ != '\r' && *at_ != '"')) return std::string_view(start, static_cast<size_t>(at_ - start));
    scratch.assign(start, static_cast<size_t>(at_ - start));
    while (at_ < end_) {
      const char c = *at_;
      if (c == ' ' || c == '\t' || c == '\n') break;
      if (c == '"') {
        ++at_;
        bool triple = false;
        std::string_view part = QuotedPart(triple);
        if (triple) scratch.assign(1, '"');  // """ stands alone for one quote
        else scratch.append(part);
        break;
      }
      if (c != '\r') scratch += c;
      ++at_;
    }
    return scratch;
  }

  const char* at_;
  const char* end_;
  const char* last_ = nullptr;
  std::string scratch_[2];
  int flip_ = 0;
  bool unescape_ = false;
  bool cut_ = false;  // the text ends at its first zero byte
};

// Numbers read as the C library's strtol and strtod read them (leading
// blanks, a sign, as many digits as there are; a long saturates), without
// needing the text zero-terminated.
long ToLong(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : static_cast<unsigned long>(LONG_MAX);
  unsigned long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const unsigned long d = static_cast<unsigned long>(s[i] - '0');
    if (v > (limit - d) / 10) return negative ? LONG_MIN : LONG_MAX;
    v = v * 10 + d;
  }
  return negative ? static_cast<long>(0 - v) : static_cast<long>(v);
}
// atoi's result: the long cut to an int. Plain digits, as the writer puts
// them, are read inline.
inline int ToInt(std::string_view s) {
  if (s.empty() || s.size() > 9) return static_cast<int>(ToLong(s));
  int v = 0;
  for (const char c : s) {
    const unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
    if (d > 9) return static_cast<int>(ToLong(s));
    v = v * 10 + static_cast<int>(d);
  }
  return v;
}

double ToDoubleSlowly(std::string_view s);

// As strtod reads it. The writer's own form first: up to nine digits, a
// point and six digits.
inline double ToDouble(std::string_view s) {
  const size_t n = s.size();
  if (n >= 8 && n <= 16 && s[n - 7] == '.') {
    uint64_t digits = 0;
    bool plain = true;
    for (size_t i = 0; i < n; ++i) {
      if (i == n - 7) continue;
      const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
      plain = plain && d <= 9;
      digits = digits * 10 + d;
    }
    if (plain) return static_cast<double>(digits) / 1e6;
  }
  return ToDoubleSlowly(s);
}

double ToDoubleSlowly(std::string_view s) {
  // Any other plain "-digits.digits": with at most 15 digits, the digits as
  // a whole number and the power of ten are both exact, so one division
  // rounds as strtod does. Anything else goes through strtod itself.
  const bool negative = !s.empty() && s[0] == '-';
  size_t i = negative ? 1 : 0;
  const size_t start = i;
  uint64_t digits = 0;
  int count = 0, fraction = -1;
  for (; i < s.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (d <= 9) {
      digits = digits * 10 + d;
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (s[i] == '.' && fraction < 0 && i > start) {
      fraction = 0;
    } else {
      break;
    }
    if (count > 15) break;
  }
  if (i == s.size() && count > 0 && fraction != 0) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(digits) / kTens[fraction < 0 ? 0 : fraction];
    return negative ? -v : v;
  }
  const std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);
}

// A record's fields as the file names them. The pings follow as one id
// each: kPing0 + slot.
enum FieldId : int {
  kNoField,
  kAddress, kPort, kName, kMap, kGame, kDir, kUrl, kDl, kMaxPlayers, kCurrentPlayers, kProtocol, kFavorite, kIpx,
  kMod, kVersion, kSize, kSvType, kSvOs, kPassword, kSecure, kSvOnly, kClDll, kLan, kSvPing, kNoResponse,
  kPacketLoss, kStatus, kFiltered, kFullMax, kKvVersion, kProxy, kProxyTarget, kProxyAddress,
  kPing0,
  kFieldCount = kPing0 + kPingHistorySize,
};

// Keys by length first: one or two compares find a key's field.
int FieldOf(std::string_view k) {
  switch (k.size()) {
    case 2:
      return Is(k, "dl") ? kDl : kNoField;
    case 3:
      return Is(k, "map") ? kMap : Is(k, "dir") ? kDir : Is(k, "url") ? kUrl : Is(k, "ipx") ? kIpx
           : Is(k, "mod") ? kMod : Is(k, "lan") ? kLan : kNoField;
    case 4:
      return Is(k, "port") ? kPort : Is(k, "name") ? kName : Is(k, "game") ? kGame : Is(k, "size") ? kSize
           : Is(k, "svos") ? kSvOs : kNoField;
    case 5:
      return Is(k, "cldll") ? kClDll : Is(k, "proxy") ? kProxy : kNoField;
    case 6:
      if (Is(k, "svtype")) return kSvType;
      if (Is(k, "secure")) return kSecure;
      if (Is(k, "svonly")) return kSvOnly;
      if (Is(k, "svping")) return kSvPing;
      if (Is(k, "status")) return kStatus;
      if (Is(k.substr(0, 4), "ping")) {
        const int slot = ToInt(k.substr(4));
        return slot >= 0 && slot < kPingHistorySize ? kPing0 + slot : kNoField;
      }
      return kNoField;
    case 7:
      return Is(k, "address") ? kAddress : Is(k, "version") ? kVersion : Is(k, "fullmax") ? kFullMax : kNoField;
    case 8:
      return Is(k, "protocol") ? kProtocol : Is(k, "favorite") ? kFavorite : Is(k, "password") ? kPassword
           : Is(k, "filtered") ? kFiltered : kNoField;
    case 9:
      return Is(k, "kvversion") ? kKvVersion : kNoField;
    case 10:
      return Is(k, "maxplayers") ? kMaxPlayers : Is(k, "noresponse") ? kNoResponse
           : Is(k, "packetloss") ? kPacketLoss : kNoField;
    case 11:
      return Is(k, "proxytarget") ? kProxyTarget : kNoField;
    case 12:
      return Is(k, "proxyaddress") ? kProxyAddress : kNoField;
    case 14:
      return Is(k, "currentplayers") ? kCurrentPlayers : kNoField;
    default:
      return kNoField;
  }
}

char FirstChar(std::string_view v) { return v.empty() ? '\0' : v[0]; }
// Most texts read are what the record holds already (empty, or its default).
void SetText(std::string& s, std::string_view v) {
  if (s != v) s.assign(v);
}

[[gnu::always_inline]] inline void SetField(CServerInfo& r, int id, std::string_view v) {
  if (id >= kPing0) {
    r.ping_history[id - kPing0] = ToDouble(v);
    return;
  }
  switch (id) {
    case kAddress: SetText(r.address, v); return;
    case kPort: r.port = ToInt(v); return;
    case kName: SetText(r.name, v); return;
    case kMap: SetText(r.map, v); return;
    case kGame: SetText(r.game, v); return;
    case kDir: SetText(r.dir, v); return;
    case kUrl: SetText(r.url, v); return;
    case kDl: SetText(r.dl, v); return;
    case kMaxPlayers: r.maxplayers = ToInt(v); return;
    case kCurrentPlayers: r.currentplayers = ToInt(v); return;
    case kProtocol: r.protocol = ToInt(v); return;
    case kFavorite: r.favorite = ToInt(v) != 0; return;
    case kIpx: r.ipx = ToInt(v) != 0; return;
    case kMod: r.mod = ToInt(v) != 0; return;
    case kVersion: r.version = ToInt(v); return;
    case kSize: r.size = ToInt(v); return;
    case kSvType: r.svtype = FirstChar(v); return;
    case kSvOs: r.svos = FirstChar(v); return;
    case kPassword: r.password = ToInt(v) != 0; return;
    case kSecure: r.secure = ToInt(v) != 0; return;
    case kSvOnly: r.svonly = ToInt(v) != 0; return;
    case kClDll: r.cldll = ToInt(v) != 0; return;
    case kLan: r.lan = ToInt(v) != 0; return;
    case kSvPing: r.svping = ToDouble(v); return;
    case kNoResponse: r.noresponse = ToInt(v) != 0; return;
    case kPacketLoss: r.packetloss = static_cast<float>(ToDouble(v)); return;
    case kStatus: r.status = ToInt(v); return;
    case kFiltered: r.filtered = ToInt(v) != 0; return;
    case kFullMax: r.fullmax = std::clamp(ToInt(v), 0, kMaxPlayerSlots); return;
    case kKvVersion:
      if (r.kvversion != v.substr(0, kKvVersionMax)) r.SetKvVersion(v);
      return;
    case kProxy: r.proxy = ToInt(v) != 0; return;
    case kProxyTarget: r.proxytarget = ToInt(v) != 0; return;
    case kProxyAddress: r.SetProxyAddress(v, false); return;
    default: return;
  }
}

// The writer's keys, in its order, which is the order of the field ids:
// the key of field `id` is kWrittenKeys[id - kAddress].
constexpr WrittenKey MakeWrittenKey(std::string_view word) {
  std::array<char, 24> text{}, mask{};
  size_t n = 0;
  for (const std::string_view part : {std::string_view("\""), word, std::string_view("\" \"")})
    for (const char c : part) text[n++] = c;
  for (size_t i = 0; i < n; ++i) mask[i] = static_cast<char>(0xff);
  WrittenKey k{};
  const auto t = std::bit_cast<std::array<uint64_t, 3>>(text);
  const auto m = std::bit_cast<std::array<uint64_t, 3>>(mask);
  for (size_t i = 0; i < 3; ++i) {
    k.text[i] = t[i];
    k.mask[i] = m[i];
  }
  k.length = static_cast<int>(n);
  return k;
}

constexpr auto kWrittenKeys = [] {
  constexpr std::string_view kWords[] = {
      "address", "port", "name", "map", "game", "dir", "url", "dl", "maxplayers", "currentplayers", "protocol",
      "favorite", "ipx", "mod", "version", "size", "svtype", "svos", "password", "secure", "svonly", "cldll", "lan",
      "svping", "noresponse", "packetloss", "status", "filtered", "fullmax", "kvversion", "proxy", "proxytarget",
      "proxyaddress"};
  static_assert(std::size(kWords) == kPing0 - kAddress);
  std::array<WrittenKey, kFieldCount - kAddress> keys{};
  size_t i = 0;
  for (const std::string_view w : kWords) keys[i++] = MakeWrittenKey(w);
  for (int slot = 0; slot < kPingHistorySize; ++slot) {
    const char ping[] = {'p', 'i', 'n', 'g', static_cast<char>('0' + slot / 10), static_cast<char>('0' + slot % 10)};
    keys[i++] = MakeWrittenKey(std::string_view(ping, sizeof ping));
  }
  return keys;
}();

// Texts the quoted format cannot hold as they are: a double quote ends the
// token and a zero byte ends the text. A file that says so at its top holds
// them escaped: \q for ", \0 for a zero byte, \\ for a backslash.
constexpr const char* kEscapesKey = "escapes";

// Appends the text escaped; most texts need none and go in whole.
void AppendEscaped(std::string& out, std::string_view s) {
  size_t plain = 0;
  while (plain < s.size() && s[plain] != '"' && s[plain] != '\0' && s[plain] != '\\') ++plain;
  out.append(s.data(), plain);
  for (const char c : s.substr(plain)) {
    if (c == '"') out += "\\q";
    else if (c == '\0') out += "\\0";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
}

class BlockReader {
 public:
  BlockReader(FileTokens& tok, std::string& error) : tok_(tok), error_(error) {}

  bool Brace() {
    Token t;
    tok_.Next(t);  // the end of the text is reported as an empty token
    if (t.text != "{" || t.quoted) {
      error_.assign("Expecting '{', got '").append(t.text).append("'");
      return false;
    }
    return true;
  }

  bool Server(CServerInfo& r) {
    if (!Brace()) return false;
    bool players_seen = false;
    Token key, value;
    // The fields in the writer's order first, straight through; from the
    // first key written otherwise on, the general way.
    failed_ = false;
    size_t expect = static_cast<size_t>(ReadAsWritten(r, std::make_integer_sequence<int, kProxyAddress>()));
    if (failed_) return false;
    for (;;) {
      int id = kNoField;
      const int taken = expect < kWrittenKeys.size() ? tok_.TakeWritten(kWrittenKeys[expect], value) : -1;
      if (taken >= 0) {
        id = static_cast<int>(kAddress + expect++);
        if (taken == 0 && !Value(value)) return false;
        SetField(r, id, value.text);
        continue;
      }
      if (!Key(key)) return false;
      if (IsBare(key, "}")) {
        // Each rule read goes to the front, as AddRule puts it.
        std::reverse(r.rules.begin(), r.rules.end());
        return true;
      }
      if (Is(key.text, "rules")) {
        if (!Rules(r)) return false;
        continue;
      }
      if (Is(key.text, "players")) {
        if (players_seen || !Players(r)) return false;
        players_seen = true;
        continue;
      }
      if (!Value(value)) return false;
      id = FieldOf(key.text);
      if (id == kNoField) continue;
      expect = static_cast<size_t>(id - kAddress) + 1;
      SetField(r, id, value.text);
    }
  }

 private:
  // How many keys stood in the writer's order at the block's start.
  template <int... I>
  int ReadAsWritten(CServerInfo& r, std::integer_sequence<int, I...>) {
    int taken = 0;
    ((TakeAsWritten<kAddress + I>(r) && ++taken) && ...);
    return taken;
  }
  template <int Id>
  [[gnu::always_inline]] bool TakeAsWritten(CServerInfo& r) {
    Token value;
    const int taken = tok_.TakeWritten(kWrittenKeys[Id - kAddress], value);
    if (taken < 0) return false;
    if (taken == 0 && !Value(value)) {
      failed_ = true;
      return false;
    }
    SetField(r, Id, value.text);
    return true;
  }

  // A key, or the block's closing brace. A bare "server" or "{" here means
  // the block was cut short: it is put back, so the block that follows is
  // read as its own and not hidden in this one.
  bool Key(Token& key) {
    if (!tok_.Next(key)) return false;
    if (IsBare(key, "server") || IsBare(key, "{")) {
      tok_.Unread();
      return false;
    }
    return true;
  }
  bool Value(Token& value) {
    if (!tok_.Next(value)) return false;
    if (IsBare(value, "{") || IsBare(value, "}") || IsBare(value, "server")) {
      tok_.Unread();
      return false;
    }
    return true;
  }

  bool Rules(CServerInfo& r) {
    if (!Brace()) return false;
    Token key, value;
    for (;;) {
      if (!Key(key)) return false;
      if (IsBare(key, "}")) return true;
      if (!Value(value)) return false;
      r.rules.push_back(RuleEntry{std::string(key.text), std::string(value.text)});
    }
  }

  bool Players(CServerInfo& r) {
    Token t;
    if (!Value(t)) return false;
    const long n = ToLong(t.text);
    // A count the writer never produces means the file is damaged.
    if (n < 0 || n > kMaxPlayerSlots) return false;
    r.fullmax = static_cast<int>(n);
    r.AllocatePlayers(r.maxplayers);
    if (!tok_.Next(t) || !IsBare(t, "{")) return false;
    for (;;) {
      if (!Key(t)) return false;
      if (IsBare(t, "}")) return true;
      if (!Is(t.text, "player")) return false;
      if (!Value(t)) return false;
      const long i = ToLong(t.text);
      if (i < 0 || i >= n) return false;
      auto p = std::make_unique<CPlayerInfo>();
      if (!Player(*p)) return false;
      r.players[static_cast<size_t>(i)] = std::move(p);
    }
  }

  bool Player(CPlayerInfo& p) {
    if (!Brace()) return false;
    Token key, value;
    for (;;) {
      if (!Key(key)) return false;
      if (IsBare(key, "}")) return true;
      if (!Value(value)) return false;
      const std::string_view k = key.text, v = value.text;
      if (Is(k, "name")) p.name.assign(v);
      else if (Is(k, "id")) p.id = ToInt(v);
      else if (Is(k, "colors")) p.colors = ToInt(v);
      else if (Is(k, "frags")) p.frags = ToInt(v);
      else if (Is(k, "time")) p.time = ToInt(v);
    }
  }

  FileTokens& tok_;
  std::string& error_;
  bool failed_ = false;
};

void Line(std::string& out, int tabs, std::string_view key, std::string_view value) {
  out.append(static_cast<size_t>(tabs), '\t');
  out += '"';
  out += key;
  out += "\" \"";
  AppendEscaped(out, value);
  out += "\"\r\n";
}
void Line(std::string& out, int tabs, std::string_view key, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  Line(out, tabs, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}
void LineF(std::string& out, int tabs, std::string_view key, double v) {
  // printf's "%f" digits, without its cost.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  Line(out, tabs, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}
std::string_view Char(const char& c) { return c == '\0' ? std::string_view() : std::string_view(&c, 1); }
// "players 03": a word and a number of at least two digits.
void Numbered(std::string& out, const char* word, int n) {
  char buf[48];
  const int len = std::snprintf(buf, sizeof buf, "%s %02i", word, n);
  out.append(buf, static_cast<size_t>(std::clamp(len, 0, static_cast<int>(sizeof buf) - 1)));
}

void AppendServerBlock(std::string& o, const CServerInfo& r) {
  o += "\tserver\r\n\t{\r\n";
  Line(o, 2, "address", r.address);
  Line(o, 2, "port", r.port);
  Line(o, 2, "name", r.name);
  Line(o, 2, "map", r.map);
  Line(o, 2, "game", r.game);
  Line(o, 2, "dir", r.dir);
  Line(o, 2, "url", r.url);
  Line(o, 2, "dl", r.dl);
  Line(o, 2, "maxplayers", r.maxplayers);
  Line(o, 2, "currentplayers", r.currentplayers);
  Line(o, 2, "protocol", r.protocol);
  Line(o, 2, "favorite", r.favorite);
  Line(o, 2, "ipx", r.ipx);
  Line(o, 2, "mod", r.mod);
  Line(o, 2, "version", r.version);
  Line(o, 2, "size", r.size);
  Line(o, 2, "svtype", Char(r.svtype));
  Line(o, 2, "svos", Char(r.svos));
  Line(o, 2, "password", r.password);
  Line(o, 2, "secure", r.secure);
  Line(o, 2, "svonly", r.svonly);
  Line(o, 2, "cldll", r.cldll);
  Line(o, 2, "lan", r.lan);
  LineF(o, 2, "svping", r.svping);
  Line(o, 2, "noresponse", r.noresponse);
  LineF(o, 2, "packetloss", r.packetloss);
  Line(o, 2, "status", r.status);
  Line(o, 2, "filtered", r.filtered);
  Line(o, 2, "fullmax", std::clamp(r.fullmax, 0, kMaxPlayerSlots));
  Line(o, 2, "kvversion", std::string_view(r.kvversion).substr(0, kKvVersionMax));
  Line(o, 2, "proxy", r.proxy);
  Line(o, 2, "proxytarget", r.proxytarget);
  Line(o, 2, "proxyaddress", r.proxyaddress);
  for (int i = 0; i < kPingHistorySize; ++i) {
    if (r.ping_history[i] == 0.0) continue;
    const char key[] = {'p', 'i', 'n', 'g', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
    LineF(o, 2, std::string_view(key, sizeof key), r.ping_history[i]);
  }
  if (!r.rules.empty()) {
    o += "\t\trules\r\n\t\t{\r\n";
    for (const RuleEntry& e : r.rules) {
      o += "\t\t\t\"";
      AppendEscaped(o, e.key);
      o += "\" \"";
      AppendEscaped(o, e.value);
      o += "\"\r\n";
    }
    o += "\t\t}\r\n";
  }
  if (r.has_players) {
    // The slot count is the array's real size, so indices always fit it.
    const int n = static_cast<int>(r.players.size());
    o += "\t\t";
    Numbered(o, "players", n);
    o += "\r\n\t\t{\r\n";
    for (int i = 0; i < n; ++i) {
      const CPlayerInfo* p = r.players[static_cast<size_t>(i)].get();
      if (!p) continue;
      o += "\t\t\t";
      Numbered(o, "player", i);
      o += "\r\n\t\t\t{\r\n";
      Line(o, 4, "name", p->name);
      Line(o, 4, "id", p->id);
      Line(o, 4, "colors", p->colors);
      Line(o, 4, "frags", p->frags);
      Line(o, 4, "time", p->time);
      o += "\t\t\t}\r\n";
    }
    o += "\t\t}\r\n";
  }
  o += "\t}\r\n";
}

}  // namespace

ServerFileContents ParseServerFile(std::string_view text) {
  ServerFileContents out;
  FileTokens tok(text);
  Token t;
  if (!tok.Next(t) || !IsBare(t, "{")) return out;
  out.result = ServerFileResult::Ok;
  std::string error;
  BlockReader reader(tok, error);
  auto damaged = [&] {
    out.result = ServerFileResult::BlockFailed;
    if (out.damaged_blocks++ == 0) out.error = error;
  };
  // After a damaged block its leftovers (closing braces too) are skipped up
  // to the next "server" followed by "{".
  bool resync = false;
  for (;;) {
    if (!tok.Next(t)) break;
    if (IsBare(t, "}") && !resync) {
      // The list's end, unless more follows: then a block before it had a
      // brace too many, and the rest is read rather than dropped unseen.
      Token more;
      if (!tok.Next(more)) break;
      tok.Unread();
      error.clear();
      damaged();
      resync = true;
      continue;
    }
    if (!resync && t.quoted && t.text == kEscapesKey) {
      Token value;
      if (tok.Next(value)) tok.SetUnescape(value.text == "1");
      continue;
    }
    if (!IsBare(t, "server")) continue;
    if (resync) {
      Token brace;
      const bool block = tok.Next(brace) && IsBare(brace, "{");
      tok.Unread();
      if (!block) continue;
      resync = false;
    }
    auto r = std::make_unique<CServerInfo>("?", 27015);
    error.clear();
    if (!reader.Server(*r)) {
      damaged();
      resync = true;
      continue;
    }
    out.records.push_back(std::move(r));
  }
  return out;
}

std::string FormatServerBlock(const CServerInfo& r) {
  std::string o;
  AppendServerBlock(o, r);
  return o;
}

std::string FormatServerFile(CServerInfo* head) {
  size_t count = 0;
  for (CServerInfo* r = head; r; r = r->next) ++count;
  std::string out;
  // A block as a refresh leaves it is about 700 bytes: one allocation for
  // most lists instead of a copy at each doubling.
  out.reserve(64 + count * 768);
  out += "{\r\n\t\"";
  out += kEscapesKey;
  out += "\" \"1\"\r\n";
  for (CServerInfo* r = head; r; r = r->next) AppendServerBlock(out, *r);
  out += "}\r\n";
  return out;
}

std::string ServerFilePath() {
  // The player's game folder (the base directory in a build tree); never the file system root.
  const std::string& base = WriteRoot();
  return base.empty() ? std::string("favsvrs.dat") : base + "/favsvrs.dat";
}

std::string SpectatorServerFilePath() {
  const std::string& base = Launcher().base_dir;
  return base.empty() ? std::string("favspec.dat") : base + "/favspec.dat";
}

bool SaveServerFile(const std::string& path, CServerInfo* head) {
  std::string error;
  if (!WriteFileAtomic(path, FormatServerFile(head), &error)) {
    NoteSaveFailed(path, error);
    return false;
  }
  NoteSaved(path);
  return true;
}

std::string BackUpServerFile(const std::string& path, std::string_view text) {
  std::string fallback;
  // Tries ".bad", then ".bad2" up to ".bad99", and takes the first name that cannot be read. If
  // all 99 hold other text, the plain ".bad" is overwritten.
  for (int n = 1; n <= 99; ++n) {
    const std::string name = path + ".bad" + (n == 1 ? std::string() : std::to_string(n));
    std::string old;
    if (!ReadWholeFile(name, old)) {
      fallback = name;
      break;
    }
    if (old == text) return name;  // this very file is kept already
  }
  if (fallback.empty()) fallback = path + ".bad";
  return WriteFileAtomic(fallback, text) ? fallback : std::string();
}

int LoadServerFile(const std::string& path, CServerInfo** head) {
  std::string text;
  if (!ReadWholeFile(path, text)) return 0;
  ServerFileContents c = ParseServerFile(text);
  // The copy is attempted before the question below can lead to the file's deletion.
  if (c.result != ServerFileResult::Ok && !text.empty()) BackUpServerFile(path, text);
  int added = 0;
  for (auto& r : c.records) {
    // Ownership passes from the unique_ptr to the raw linked list, and nothing in this function
    // frees the record afterwards.
    CServerInfo* rec = r.release();
    rec->next = *head;
    *head = rec;
    ++added;
  }
  if (c.result == ServerFileResult::BlockFailed) {
    if (!c.error.empty()) ShowMessage(0, c.error);
    // Any answer but yes keeps the file. The records already linked stay in the list either way,
    // and the error_code form keeps a failed removal from throwing.
    if (ShowText(kPromptYesNo, kTextDeleteServerFile) == kPromptYes) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  }
  return added;
}

}  // namespace kv
