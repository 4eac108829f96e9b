// The config record: the player's key bindings and the options the launcher
// edits, loaded from and written to the config file.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "config/config_file.h"

namespace kv {

struct KeySlot {
  std::string name;     // at most 31 characters; "" for placeholder keys
  std::string binding;  // "" when unbound
  // Length of the binding text + 1, 0 when unbound.
  int BindingLength() const { return binding.empty() ? 0 : static_cast<int>(binding.size()) + 1; }
};

struct ConfigRecord {
  std::array<KeySlot, kKeySlots> keys;
  float m_pitch = 0.022f;
  float lookstrafe = 0, lookspring = 0, crosshair = 1, windowed_mouse = 0, m_filter = 0;
  bool mouse_look = true;     // "+mlook"
  bool joystick_look = true;  // "+jlook"
  float joystick = 0, sv_aim = 1, console = 0, cl_himodels = 0, d_spriteskip = 0;
  float sensitivity = 3, viewsize = 120, brightness = 1, gamma = 2.5f;
  float bgmvolume = 1, suitvolume = 0.25f, MP3Volume = 0.8f, hisound = 1, volume = 0.8f;
  float s_a3d = 0, s_eax = 0, rate = 2500, voice_scale = 0.75f, voice_modenable = 1, voice_forcemicrecord = 1;
  std::string model = "scout";  // at most 259 characters
  int topcolor = 30, bottomcolor = 6;
  std::string name = "Player";  // at most 259 characters
};

inline constexpr size_t kKeyNameMax = 31;
inline constexpr size_t kRecordTextMax = 259;

// Defaults, with `console` 1 when "-console", "-toconsole" or "-dev" is on
// the command line, and the key names of `names` (no bindings).
void ResetConfigRecord(ConfigRecord& rec, const KeyNames& names);

// Whether a variable of this name is one of the options the record writes.
bool IsRecordOption(std::string_view name);

// Fills the record's bindings and options from a parsed file.
void ApplyConfigFile(ConfigRecord& rec, const ParsedConfig& parsed);

// Defaults, then the file. When the file cannot be read the record keeps its
// defaults, `default_binds` fills the bindings and the file is written from
// the record. Returns false when the file had to be made that way.
bool LoadConfigRecord(ConfigRecord& rec, const KeyNames& names, const ConfigFileAccess& io,
                      const std::function<void(ConfigRecord&)>& default_binds);

// The text the record's write produces from the file's current text. Only
// the lines the record owns change: a key's or option's last line takes the
// record's value (a line that already reads as it is left alone), lines of
// unbound keys and of "+mlook" / "+jlook" when off are taken out, and what
// the file lacks is added beside its kind. Every other line, comments and
// blank lines included, is kept byte for byte in its place.
std::string RewriteConfigText(const ConfigRecord& rec, const KeyNames& names, std::string_view current);
// The same from the file already parsed.
std::string RewriteConfigText(const ConfigRecord& rec, const KeyNames& names, ParsedConfig parsed);

// Read-modify-write of the file; false when it could not be read or written.
bool WriteConfigRecord(const ConfigRecord& rec, const KeyNames& names, const ConfigFileAccess& io);

}  // namespace kv
