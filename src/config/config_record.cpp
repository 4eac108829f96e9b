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

// For each option, the position of the first variable of its name (kNone
// when there is none): one walk over the list instead of one per option.
std::array<size_t, kOptions> FirstOptionEntries(const ParsedConfig& parsed) {
  std::array<size_t, kOptions> first;
  first.fill(kNone);
  // Most of a file's variables are not the launcher's: their first letter
  // turns them away without a comparison of names.
  static const std::array<bool, 256> kFirstLetters = [] {
    std::array<bool, 256> set{};
    for (const Option& o : kWriteList) set[static_cast<unsigned char>(AsciiLower(o.name[0]))] = true;
    return set;
  }();
  size_t left = kOptions;
  for (size_t at = 0; at < parsed.vars.size() && left > 0; ++at) {
    const std::string& name = parsed.vars[at].name;
    if (name.empty() || !kFirstLetters[static_cast<unsigned char>(AsciiLower(name[0]))]) continue;
    for (size_t o = 0; o < kOptions; ++o) {
      if (first[o] == kNone && EqualNoCase(name, kWriteList[o].name)) {
        first[o] = at;
        --left;
        break;
      }
    }
  }
  return first;
}

std::string FormatOption(const ConfigRecord& rec, const Option& o) {
  char buf[64];
  switch (o.kind) {
    case Kind::Float: std::snprintf(buf, sizeof buf, "%f", static_cast<double>(rec.*(o.f))); return buf;
    case Kind::Int: std::snprintf(buf, sizeof buf, "%i", rec.*(o.i)); return buf;
    case Kind::Text: return rec.*(o.s);
  }
  return {};
}

int ToInt(const std::string& s) {
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void ResetConfigRecord(ConfigRecord& rec, const KeyNames& names) {
  rec = ConfigRecord{};
  if (FindSwitch("-console") || FindSwitch("-toconsole") || FindSwitch("-dev")) rec.console = 1;
  for (int i = 0; i < kKeySlots; ++i)
    rec.keys[i].name = IsPlaceholderKey(names[i]) ? std::string() : names[i].substr(0, kKeyNameMax);
}

void ApplyConfigFile(ConfigRecord& rec, const ParsedConfig& parsed) {
  for (int i = 0; i < kKeySlots; ++i) rec.keys[i].binding = parsed.binds[i].command;
  std::array<size_t, kOptions> first = FirstOptionEntries(parsed);
  for (size_t n = 0; n < kOptions; ++n) {
    if (first[n] == kNone) continue;
    const Option& o = kWriteList[n];
    const ConfigVar* v = &parsed.vars[first[n]];
    switch (o.kind) {
      case Kind::Float: rec.*(o.f) = static_cast<float>(std::atof(v->value.c_str())); break;
      case Kind::Int: rec.*(o.i) = ToInt(v->value); break;
      case Kind::Text: rec.*(o.s) = v->value.substr(0, kRecordTextMax); break;
    }
  }
  if (rec.rate == 0) rec.rate = 2500;
  rec.mouse_look = HasPlus(parsed, "+mlook");
  rec.joystick_look = HasPlus(parsed, "+jlook");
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
  for (int i = 0; i < kKeySlots; ++i) {
    ParsedBinding& b = parsed.binds[i];
    b.command = rec.keys[i].binding;
    if (!b.command.empty() && b.key.empty()) b.key = IsPlaceholderKey(names[i]) ? rec.keys[i].name : names[i];
  }
  std::array<std::string, kOptions> values;
  for (size_t n = 0; n < kOptions; ++n) {
    values[n] = FormatOption(rec, kWriteList[n]);
    // An option that writes as nothing leaves no line of its name, or an
    // older duplicate line would take its place when the file is read.
    if (!WritesAsValue(values[n]))
      std::erase_if(parsed.vars, [&](const ConfigVar& v) { return EqualNoCase(v.name, kWriteList[n].name); });
  }
  // The list is still front-first here, so an option's first entry is the
  // file's last line of it: the one the engine (and the next read) ends up with.
  std::array<size_t, kOptions> first = FirstOptionEntries(parsed);
  for (size_t n = 0; n < kOptions; ++n)
    if (first[n] != kNone) parsed.vars[first[n]].value = std::move(values[n]);
  RestoreFileOrder(parsed);
  // Options the file lacks go to the front, in the list's order, as storing
  // them one after another would put them.
  for (size_t n = 0; n < kOptions; ++n)
    if (first[n] == kNone && WritesAsValue(values[n])) parsed.vars.push_front({kWriteList[n].name, std::move(values[n]), false});
  for (auto [on, cmd] : {std::pair{rec.mouse_look, "+mlook"}, std::pair{rec.joystick_look, "+jlook"}}) {
    if (!on)
      RemovePlus(parsed, cmd);
    else if (!HasPlus(parsed, cmd))
      parsed.plus.push_front(cmd);
  }
  return FormatConfigText(parsed);
}

bool WriteConfigRecord(const ConfigRecord& rec, const KeyNames& names, const ConfigFileAccess& io) {
  std::string current;
  if (!ReadForRewrite(io, current)) return false;
  return WriteConfigText(io, RewriteConfigText(rec, names, current));
}

}  // namespace kv
