#include "config/config_record.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/text_util.h"
#include "base/param_text.h"

namespace kv {

namespace {

enum class Kind { Float, Int, Text };

struct Option {
  const char* name;
  Kind kind;
  float ConfigRecord::*f = nullptr;
  int ConfigRecord::*i = nullptr;
  std::string ConfigRecord::*s = nullptr;
};

constexpr Option F(const char* n, float ConfigRecord::*m) { return {n, Kind::Float, m, nullptr, nullptr}; }
constexpr Option I(const char* n, int ConfigRecord::*m) { return {n, Kind::Int, nullptr, m, nullptr}; }
constexpr Option S(const char* n, std::string ConfigRecord::*m) { return {n, Kind::Text, nullptr, nullptr, m}; }

// The options the launcher owns in the file, in the order it writes them.
// voice_modenable lives in the record but never in the file.
const Option kWriteList[] = {
    F("lookstrafe", &ConfigRecord::lookstrafe), F("m_pitch", &ConfigRecord::m_pitch),
    F("lookspring", &ConfigRecord::lookspring), F("crosshair", &ConfigRecord::crosshair),
    F("_windowed_mouse", &ConfigRecord::windowed_mouse), F("m_filter", &ConfigRecord::m_filter),
    F("joystick", &ConfigRecord::joystick), F("sv_aim", &ConfigRecord::sv_aim),
    F("console", &ConfigRecord::console), F("cl_himodels", &ConfigRecord::cl_himodels),
    F("d_spriteskip", &ConfigRecord::d_spriteskip), F("sensitivity", &ConfigRecord::sensitivity),
    F("viewsize", &ConfigRecord::viewsize), F("brightness", &ConfigRecord::brightness),
    F("gamma", &ConfigRecord::gamma), F("bgmvolume", &ConfigRecord::bgmvolume),
    F("MP3Volume", &ConfigRecord::MP3Volume), F("suitvolume", &ConfigRecord::suitvolume),
    F("hisound", &ConfigRecord::hisound), F("volume", &ConfigRecord::volume),
    F("voice_scale", &ConfigRecord::voice_scale), F("voice_forcemicrecord", &ConfigRecord::voice_forcemicrecord),
    F("s_a3d", &ConfigRecord::s_a3d), F("s_eax", &ConfigRecord::s_eax), F("rate", &ConfigRecord::rate),
    S("model", &ConfigRecord::model), I("topcolor", &ConfigRecord::topcolor),
    I("bottomcolor", &ConfigRecord::bottomcolor), S("name", &ConfigRecord::name),
};

constexpr size_t kOptions = std::size(kWriteList);
constexpr size_t kNone = SIZE_MAX;

// For each option, the position of its last line (kNone when there is
// none): the line the engine ends up with. One walk over the lines instead
// of one per option.
std::array<size_t, kOptions> LastOptionLines(const ParsedConfig& parsed) {
  std::array<size_t, kOptions> last;
  last.fill(kNone);
  // Most of a file's variables are not the launcher's: their first letter
  // turns them away without a comparison of names.
  static const std::array<bool, 256> kFirstLetters = [] {
    std::array<bool, 256> set{};
    for (const Option& o : kWriteList) set[static_cast<unsigned char>(AsciiLower(o.name[0]))] = true;
    return set;
  }();
  for (size_t at = 0; at < parsed.lines.size(); ++at) {
    const ConfigLine& line = parsed.lines[at];
    if (line.kind != ConfigLineKind::Var) continue;
    if (!kFirstLetters[static_cast<unsigned char>(AsciiLower(line.name[0]))]) continue;
    for (size_t o = 0; o < kOptions; ++o) {
      if (EqualNoCase(line.name, kWriteList[o].name)) {
        last[o] = at;
        break;
      }
    }
  }
  return last;
}

bool HasPlusLine(const ParsedConfig& parsed, std::string_view cmd) {
  for (const auto& l : parsed.lines)
    if (l.kind == ConfigLineKind::Plus && EqualNoCase(l.name, cmd)) return true;
  return false;
}

std::string FormatOption(const ConfigRecord& rec, const Option& o) {
  char buf[64];
  switch (o.kind) {
    // %f writes six decimals, so 0.022 becomes 0.022000. The largest float takes 39 digits before
    // the point, which still fits the buffer.
    case Kind::Float: std::snprintf(buf, sizeof buf, "%f", static_cast<double>(rec.*(o.f))); return buf;
    case Kind::Int: std::snprintf(buf, sizeof buf, "%i", rec.*(o.i)); return buf;
    case Kind::Text: return rec.*(o.s);
  }
  return {};
}

int ToInt(const std::string& s) {
  // Text that starts with no number gives 0, and 3000000000 is clamped to 2147483647.
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Whether a line's value already reads as the record's: such a line is
// left exactly as the player wrote it ("5" stays "5", not "5.000000").
bool ValueMatches(const ConfigRecord& rec, const Option& o, const std::string& value) {
  switch (o.kind) {
    case Kind::Float: return static_cast<float>(std::atof(value.c_str())) == rec.*(o.f);
    case Kind::Int: return ToInt(value) == rec.*(o.i);
    case Kind::Text: return value.substr(0, kRecordTextMax) == rec.*(o.s);
  }
  return false;
}

}  // namespace

bool IsRecordOption(std::string_view name) {
  for (const Option& o : kWriteList)
    if (EqualNoCase(name, o.name)) return true;
  return false;
}

void ResetConfigRecord(ConfigRecord& rec, const KeyNames& names) {
  rec = ConfigRecord{};
  if (FindSwitch("-console") || FindSwitch("-toconsole") || FindSwitch("-dev")) rec.console = 1;
  for (int i = 0; i < kKeySlots; ++i)
    rec.keys[i].name = IsPlaceholderKey(names[i]) ? std::string() : names[i].substr(0, kKeyNameMax);
}

void ApplyConfigFile(ConfigRecord& rec, const ParsedConfig& parsed) {
  for (auto& k : rec.keys) k.binding.clear();
  // The engine runs the file down: a key's last line is its binding.
  for (const auto& l : parsed.lines)
    if (l.kind == ConfigLineKind::Bind) rec.keys[l.slot].binding = l.value;
  std::array<size_t, kOptions> last = LastOptionLines(parsed);
  for (size_t n = 0; n < kOptions; ++n) {
    if (last[n] == kNone) continue;
    const Option& o = kWriteList[n];
    const std::string& value = parsed.lines[last[n]].value;
    switch (o.kind) {
      case Kind::Float: rec.*(o.f) = static_cast<float>(std::atof(value.c_str())); break;
      case Kind::Int: rec.*(o.i) = ToInt(value); break;
      case Kind::Text: rec.*(o.s) = value.substr(0, kRecordTextMax); break;
    }
  }
  if (rec.rate == 0) rec.rate = 2500;
  rec.mouse_look = HasPlusLine(parsed, "+mlook");
  rec.joystick_look = HasPlusLine(parsed, "+jlook");
}

bool LoadConfigRecord(ConfigRecord& rec, const KeyNames& names, const ConfigFileAccess& io,
                      const std::function<void(ConfigRecord&)>& default_binds) {
  ResetConfigRecord(rec, names);
  std::string text;
  if (io.read && io.read(text)) {
    ApplyConfigFile(rec, ParseConfigText(text, names));
    return true;
  }
  if (default_binds) default_binds(rec);
  // Only a missing file is made anew; one that exists but cannot be read is left alone.
  if (ReadForRewrite(io, text)) WriteConfigText(io, RewriteConfigText(rec, names, ""));
  return false;
}

std::string RewriteConfigText(const ConfigRecord& rec, const KeyNames& names, std::string_view current) {
  return RewriteConfigText(rec, names, ParseConfigText(current, names));
}

std::string RewriteConfigText(const ConfigRecord& rec, const KeyNames& names, ParsedConfig parsed) {
  const bool new_file = parsed.lines.empty();
  std::vector<bool> drop(parsed.lines.size(), false);
  // Bindings: each key's last line takes the record's command; a key the
  // record leaves unbound loses its lines.
  std::array<size_t, kKeySlots> last_bind;
  last_bind.fill(kNone);
  size_t bind_place = kNone;  // after the last binding or "unbindall"
  for (size_t i = 0; i < parsed.lines.size(); ++i) {
    const ConfigLine& l = parsed.lines[i];
    if (l.kind == ConfigLineKind::Bind) last_bind[l.slot] = i;
    if (l.kind == ConfigLineKind::Bind || l.kind == ConfigLineKind::Unbindall) bind_place = i + 1;
  }
  for (size_t i = 0; i < parsed.lines.size(); ++i)
    if (parsed.lines[i].kind == ConfigLineKind::Bind && rec.keys[parsed.lines[i].slot].binding.empty()) drop[i] = true;
  std::vector<std::string> new_binds;
  for (int s = 0; s < kKeySlots; ++s) {
    const std::string& binding = rec.keys[s].binding;
    if (binding.empty()) continue;
    if (last_bind[s] != kNone) {
      ConfigLine& l = parsed.lines[last_bind[s]];
      if (l.value != binding) {
        std::string line = FormatBindLine(l.name, binding, true);
        if (line.empty()) drop[last_bind[s]] = true;
        else ReplaceLine(l, line);
      }
      continue;
    }
    const std::string& key = IsPlaceholderKey(names[s]) ? rec.keys[s].name : names[s];
    if (std::string line = FormatBindLine(key, binding, true); !line.empty()) new_binds.push_back(std::move(line));
  }
  // Options: the last line of each takes the record's value unless it reads
  // as that value already.
  std::array<size_t, kOptions> last = LastOptionLines(parsed);
  std::vector<std::string> new_vars;
  for (size_t n = 0; n < kOptions; ++n) {
    const Option& o = kWriteList[n];
    std::string value = FormatOption(rec, o);
    if (!WritesAsValue(value)) {
      // An option that writes as nothing leaves no line of its name, or an
      // older line would take its place when the file is read.
      for (size_t i = 0; i < parsed.lines.size(); ++i)
        if (parsed.lines[i].kind == ConfigLineKind::Var && EqualNoCase(parsed.lines[i].name, o.name)) drop[i] = true;
      continue;
    }
    if (last[n] == kNone) {
      new_vars.push_back(FormatVarLine(o.name, value, false));
      continue;
    }
    ConfigLine& l = parsed.lines[last[n]];
    if (!ValueMatches(rec, o, l.value)) ReplaceLine(l, FormatVarLine(l.name, value, l.setinfo));
  }
  std::vector<std::string> new_plus;
  for (auto [on, cmd] : {std::pair{rec.mouse_look, "+mlook"}, std::pair{rec.joystick_look, "+jlook"}}) {
    if (on && !HasPlusLine(parsed, cmd)) new_plus.emplace_back(cmd);
    if (on) continue;
    for (size_t i = 0; i < parsed.lines.size(); ++i)
      if (parsed.lines[i].kind == ConfigLineKind::Plus && EqualNoCase(parsed.lines[i].name, cmd)) drop[i] = true;
  }
  // New lines go beside their kind: bindings after the last binding (or at
  // the top), variables after the last variable, plus commands at the end.
  size_t var_place = NewVariablePlace(parsed);
  if (bind_place == kNone) bind_place = 0;
  ParsedConfig out;
  out.lines.reserve(parsed.lines.size() + new_binds.size() + new_vars.size() + new_plus.size() + 1);
  if (new_file) InsertLines(out, 0, {"unbindall"});
  for (size_t i = 0; i <= parsed.lines.size(); ++i) {
    if (i == bind_place) InsertLines(out, out.lines.size(), std::move(new_binds));
    if (i == var_place) InsertLines(out, out.lines.size(), std::move(new_vars));
    if (i == parsed.lines.size()) break;
    if (!drop[i]) out.lines.push_back(std::move(parsed.lines[i]));
  }
  InsertLines(out, out.lines.size(), std::move(new_plus));
  return FormatConfigText(out);
}

bool WriteConfigRecord(const ConfigRecord& rec, const KeyNames& names, const ConfigFileAccess& io) {
  std::string current;
  // An unreadable file ends the write here, because text made from an empty one would replace
  // lines the record does not hold.
  if (!ReadForRewrite(io, current)) return false;
  return WriteConfigText(io, RewriteConfigText(rec, names, current));
}

}  // namespace kv
